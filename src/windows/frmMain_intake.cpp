// The main window's source intake: the Open and Clear commands, dropped
// files, the camera's snapshots and the picture named on the command line
// become the source, each checked first (a file no reader decodes is
// refused with a message), then the apply rule composes or only shows it;
// and what a cached composition was made from.
#include <sys/stat.h>

#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/ports/ui_port.h"
#include "windows/frmMain_logic.h"
#include "windows/frmMain_parts.h"

namespace windows {

using formparts::FolderPart;

namespace {

// Rows that steer the window, the saving step or the workspace around the
// picture: the composed picture and its file name do not depend on them.
bool ShapesThePicture(const std::string& key) {
  static const char* const kOthers[] = {"DeverovuNow",     "DeverovuSaveNow", "ImageOverwrite",    "ToolbarOpacity",
                                        "AutoShowTools",   "OutputInfo",      "CreateCheckerBoard", "ResetSetting"};
  if (key.empty() || key == "0") return false;  // group rows
  for (const char* other : kOthers)
    if (key == other) return false;
  return true;
}

}  // namespace

CompositionOrigin CurrentOrigin(const listcontrol::ListStore& list, const std::string& source, int32_t cropOffset) {
  CompositionOrigin o;
  o.source = source;
  o.cropOffset = cropOffset;
  struct stat st;
  if (!source.empty() && ::stat(source.c_str(), &st) == 0) {
    o.sourceStamp = fileio::StampOf(st);
  }
  for (int32_t i = 0; i < list.ListCount(); ++i) {
    std::string key = list.Key(i);
    if (!ShapesThePicture(key)) continue;
    std::string value = list.ListFromKey(key);
    o.settings.emplace_back(std::move(key), std::move(value));
  }
  return o;
}

std::string UnreadableSourceMessage(const std::string& path, const std::string& reason) {
  return "无法读取这个图片文件（" + reason + "），来源图片没有改变：\n" + path;
}

std::string TooLargePictureMessage(const std::string& path, int64_t width, int64_t height) {
  return "图片（" + std::to_string(width) + "x" + std::to_string(height) + "）太大，内存不够读入，来源图片没有改变：\n" +
         path;
}

std::string RefusedSourceMessage(const std::string& path, const fileio::IoResult& why) {
  if (why.reason == fileio::Reason::PictureTooLarge && why.width > 0 && why.height > 0) {
    return TooLargePictureMessage(path, why.width, why.height);
  }
  // A picture too large without its size (which no reader gives) is told
  // as memory too short, never with a size of nothing.
  return UnreadableSourceMessage(
      path, why.reason == fileio::Reason::PictureTooLarge ? fileio::ReasonText(fileio::Reason::OutOfMemory) : why.Text());
}

FileRequest OpenRequest(const std::string& sourceFileName) {
  FileRequest r;
  r.folder = FolderPart(sourceFileName);
  // Never the chooser's own start among the recent files, where a typed
  // location finds nothing.
  if (r.folder.empty() || !modCommon::FolderExists(r.folder)) r.folder = modCommon::GetSpecialFolder(nullptr, "39");
  r.filters = {{"*.jpg; *.bmp; *.gif; *.png", {"*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.png"}}};
  return r;
}

bool MainForm::CachedCompositionCurrent() const {
  return cachedOrigin_ && !state.ComposedPicture.empty() &&
         *cachedOrigin_ == CurrentOrigin(Listbox1, state.SourceFileName, state.CropOffset);
}

void MainForm::SetSource(const std::string& path) {
  if (path != state.SourceFileName) state.CropOffset = -1;
  state.SourceFileName = path;
}

bool MainForm::SourceReadable(const std::string& path) {
  const fileio::IoResult decodes = engine.SourceDecodes(path);
  if (decodes) return true;
  uiport::ShowMessage(RefusedSourceMessage(path, decodes), "Deverovu", uiport::Icon::Exclamation);
  return false;
}

void MainForm::TakeStartSource(const std::string& path) {
  if (!SourceReadable(path)) return;
  state.CropOffset = -1;
  state.SourceFileName = path;
}

void MainForm::ApplyRule() {
  if (InstantOn()) {
    state.CropOffset = -1;
    Compose("", SaveNowOn(), true);
  } else {
    engine.ShowImage(engine.picBack, state.SourceFileName,
                     {.newWidth = engine.picBack.PixelWidth(), .newHeight = engine.picBack.PixelHeight()});
  }
  host_.Sync();
}

void MainForm::mnuOpen_Click() {
  if (!IsReady || CropMode()) return;
  const std::string path = host_.ChooseOpenFile(OpenRequest(state.SourceFileName));
  if (path.empty() || !SourceReadable(path)) return;
  SetSource(path);
  ApplyRule();
}

void MainForm::mnuClear_Click() {
  if (!IsReady || CropMode()) return;
  SetSource("");
  ApplyRule();
}

void MainForm::DropFiles(const std::vector<std::string>& paths) {
  if (!IsReady || CropMode() || paths.empty()) return;
  SetReady(false);
  for (const std::string& p : paths) {
    if (destroyed_) return;
    if (!SourceReadable(p)) continue;
    SetSource(p);
    ApplyRule();
  }
  SetReady(true);
}

bool MainForm::TakeSnapshot(const std::string& path) {
  if (!IsReady || path.empty() || !SourceReadable(path)) return false;
  // A new file: the crop offset of the previous source does not carry over.
  SetSource(path);
  ApplyRule();
  return true;
}

}  // namespace windows
