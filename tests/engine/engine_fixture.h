// A composition engine over the default settings, with its own program,
// temporary and picture folders, and source pictures made by the tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "engine/engine.h"
#include "engine/engine_settings.h"
#include "engine/main_window_state.h"
#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "platform/base/interface_text.h"
#include "platform/ports/ui_port.h"
#include "support/picture_fixtures.h"
#include "support/testutil.h"

namespace enginetest {

// Writes a surface as PNG (or as JPEG of `quality` for ".jpg") the way
// another program replaces a file: whole, under its name at once (written
// beside it, then renamed over it), whether or not it is the source an
// engine works on, which nothing the program writes ever replaces.
inline bool WriteSurface(c32bppDIB& surface, const std::string& path, int quality = 95) {
  std::vector<uint8_t> bytes;
  const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
  if (!(jpeg ? surface.SaveToStream_JPG(bytes, quality) : surface.SaveToStream_PNG(bytes))) return false;
  const std::string beside = path + ".writing";
  if (testutil::WriteFile(beside, bytes) && std::rename(beside.c_str(), path.c_str()) == 0) return true;
  std::remove(beside.c_str());
  return false;
}

// Writes a picture made of imgtest::Pattern as PNG (or JPEG for ".jpg").
inline bool WritePicture(const std::string& path, int width, int height, bool alpha) {
  const imgtest::Rgba pattern = imgtest::Pattern(width, height, alpha);
  c32bppDIB surface;
  if (!surface.InitializeDIB(width, height)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pattern.at(x, y);
      surface.SetPixel(x, y, p[0] | (p[1] << 8) | (p[2] << 16), p[3], false);
    }
  }
  return WriteSurface(surface, path);
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine(settings, state) {
    engine.MaskFolders = {program.File("Mask")};
    engine.picBack.SetSize(800, 600);
    engine.Clock = [] { return std::chrono::system_clock::from_time_t(1700000000); };
    engine.ShowBusy = [this](bool on) { busy = on; };
  }
  void SetUp() override {
    app::InstallBuiltInTexts();
  }
  void TearDown() override {
    uitext::InstallProvider({});
    uiport::Reset();
  }

  // A source picture in the pictures folder.
  std::string Source(const std::string& name, int width, int height, bool alpha = false) {
    const std::string path = pictures.File(name);
    EXPECT_TRUE(WritePicture(path, width, height, alpha)) << path;
    return path;
  }
  // Composes `source` and saves it under the derived name.
  engine::CompositionResult ComposeAndSave(const std::string& source) {
    state.SourceFileName = source;
    return engine.CreateImage("", true, true);
  }
  // The composed result as a surface.
  bool Composed(c32bppDIB& out) const {
    return out.LoadPicture_Stream(state.ComposedPicture.Bytes(), 0, 0, 0, 0, false, 32);
  }
  // Answers every question with `yes`, counting them.
  void Answer(bool yes) {
    uiport::Handlers h;
    h.askYesNo = [this, yes](const std::string& text, const std::string&, uiport::Icon, bool defaultYes) {
      ++questions;
      lastQuestion = text;
      questionDefaultYes = defaultYes;
      return yes;
    };
    h.showMessage = [this](const std::string& text, const std::string&, uiport::Icon) { messages.push_back(text); };
    uiport::Install(h);
  }

  testutil::SettingsMap settings = DefaultSettings();
  testutil::TempDir temp, program, pictures;
  // The main window's state, as the window hands it to the engine.
  engine::MainWindowState state;
  engine::Engine engine;
  // True from the engine's start of a composition to its end.
  bool busy = false;
  int questions = 0;
  std::string lastQuestion;
  bool questionDefaultYes = true;
  std::vector<std::string> messages;
};

}  // namespace enginetest
