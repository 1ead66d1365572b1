#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/source_cache.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_probe.h"
#include "platform/ports/ui_port.h"

namespace codecs::fuzz {

namespace {

bool SamePixels(const c32bppDIB& a, const c32bppDIB& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  const size_t bytes = static_cast<size_t>(a.Width()) * a.Height() * 4;
  return bytes == 0 || std::memcmp(a.BitsPointer(), b.BitsPointer(), bytes) == 0;
}

}  // namespace

// The source cache over the bytes as a file (an anonymous in-memory file):
// the size from the file's start (a picture its header declares too large
// refused there), the decode at a scale the input's length picks, the
// picture let go with a copy for the workspace, and that copy asked for. A
// picture that is no JPEG with a readable header must come out as the
// surface's own load of the file gives it, at the size the cache told; and
// a start of the bytes refuses them for the reader order only when the
// bytes in memory give it no picture.
int SourceCache(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    uiport::Handlers none;
    none.showMessage = [](const std::string&, const std::string&, uiport::Icon) {};
    uiport::Install(none);
    return true;
  }();
  (void)quiet;
  const int fd = ::memfd_create("source", MFD_CLOEXEC);
  if (fd < 0) return 0;
  // 16 MiB of pixels at most, for the readers and for the size a header
  // declares.
  const uint64_t savedLimit = imageio::MaxPixels(), savedAdmission = admission::MaxPixels();
  imageio::SetMaxPixels(uint64_t{1} << 22);
  admission::SetMaxPixels(uint64_t{1} << 22);
  if (fileio::WriteAll(fd, data, size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    engine::SourceCache cache;
    cache.KeepPixels = 1 << 12;
    int32_t width = 0, height = 0;
    const bool sized = cache.Size(path, width, height);
    static constexpr double kScales[] = {1.0, 0.5, 0.2, 0.1};
    const double scale = kScales[size % 4];
    int32_t jpegW = 0, jpegH = 0;
    const bool jpeg = imageio::JpegHeaderSize(data, size, jpegW, jpegH);
    c32bppDIB* picture = cache.Get(path, scale);
    if (picture != nullptr && !sized) __builtin_trap();
    // A file's start refuses it for the reader order (and is then read no
    // further) only when the reader order gives no picture of the whole:
    // starts of any length, in files of at least the 57 bytes a picture
    // file takes.
    c32bppDIB own;
    const bool loaded = own.LoadPicture_File(path, 0, 0, false, 32) && own.Width() > 0 && own.Height() > 0;
    if (size >= 57) {
      c32bppDIB whole;
      const bool decodes = whole.LoadPicture_Stream(std::vector<uint8_t>(data, data + size), 0, 0, 0, 0, false, 32) &&
                           whole.Width() > 0 && whole.Height() > 0;
      for (const size_t head : {size, size / 2, size_t{data[0]} % size, size_t{18}, size_t{8}}) {
        if (decodes && !c32bppDIB::FileStartRefusal(data, head, size).ok()) __builtin_trap();
      }
      // Nor does the file's start as the file load reads it, but a JPEG's
      // beyond the bound on bytes outside its segments.
      const bool bound = imageio::Sniff(data, size) == imageio::Format::Jpeg && imageio::ProbeHeader(data, size).damaged;
      if (decodes && !loaded && !bound) __builtin_trap();
    }
    // Data of no signature that gives a picture is a TGA: the size its
    // header declares is the picture's.
    if (loaded && imageio::Sniff(data, size) == imageio::Format::Unknown) {
      engine::SourceCache fresh;
      int64_t declaredW = 0, declaredH = 0;
      if (!fresh.DeclaredSize(path, declaredW, declaredH) || declaredW != own.Width() || declaredH != own.Height()) {
        __builtin_trap();
      }
    }
    if (!jpeg) {
      if (loaded != (picture != nullptr)) __builtin_trap();
      if (loaded && (!SamePixels(own, *picture) || width != own.Width() || height != own.Height())) __builtin_trap();
    }
    // The size a TIFF declares, as a mask's is asked for (the file read
    // whole), is the size it decodes at.
    if (imageio::Sniff(data, size) == imageio::Format::Tiff) {
      engine::SourceCache mask;
      int64_t declaredW = 0, declaredH = 0;
      int32_t ownW = 0, ownH = 0;
      if (mask.DeclaredSize(path, declaredW, declaredH) && mask.Size(path, ownW, ownH) &&
          (declaredW != ownW || declaredH != ownH)) {
        __builtin_trap();
      }
    }
    if (picture != nullptr) {
      // Drawn at about its size: let go, leaving a copy for a workspace
      // that shows it at a tenth.
      cache.LetGoIfLarge(int64_t{picture->Width()} * picture->Height(), 0.1);
      c32bppDIB* view = cache.GetView(path, 0.1);
      if (view == nullptr || view->Width() <= 0 || view->Height() <= 0) __builtin_trap();
    }
  }
  imageio::SetMaxPixels(savedLimit);
  admission::SetMaxPixels(savedAdmission);
  ::close(fd);
  return 0;
}

}  // namespace codecs::fuzz
