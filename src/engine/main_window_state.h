// The main window's state that the composition reads and writes.
//
// The main window owns one of these and hands it to the composition engine
// by reference; the engine keeps no copy. What only the window needs (its
// ready flag, the bottom bar's label, which view is shown) stays in the
// window.
#pragma once

#include <cstdint>
#include <string>

#include "engine/composed_image.h"

namespace engine {

struct MainWindowState {
  // The current source picture; "" = none.
  std::string SourceFileName;
  // The path the last composition wrote, or would have written, its output
  // to; kept until the next composition.
  std::string OutputFileName;
  // The output size of the last composition; a size rule that fails keeps
  // the previous size.
  int32_t OutputWidth = 0;
  int32_t OutputHeight = 0;
  // The cut chosen in crop mode; -1: none (the "ImageCut" setting decides).
  int32_t CropOffset = -1;
  // The picture of the last full composition, which a 32-bit BMP file of it
  // holds (its pixels kept once, the file's bytes made on demand); empty
  // when it made no picture. A redisplay shows it instead of composing
  // again.
  ComposedImage ComposedPicture;
  // The scale of the crop view's picture to the source.
  float PreviewScale = 1.0f;
  // The own size of the last picture the size probe decoded.
  int32_t LoadedImageWidth = 0;
  int32_t LoadedImageHeight = 0;
  // The tag appended to every output name built from the source's name.
  std::string FileNameTag = "_dv";
};

}  // namespace engine
