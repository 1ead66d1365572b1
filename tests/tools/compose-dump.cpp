// Runs one composition the way the program does, without a window, so that
// the output of any combination of settings can be looked at and checked.
//
//   compose-dump [--set KEY=VALUE]... [--workspace WxH] [--preview FILE.png] SOURCE [OUTPUT]
//
// The interface texts and the mask pictures are found as the program finds
// them (app::TextSources): "language.ini" and the "Mask" folder beside this
// tool, else in "deverovu" under $XDG_DATA_HOME, else in ../share/deverovu
// from this tool's folder, else under each $XDG_DATA_DIRS folder; so
// "--set ImageMask=NAME" picks a mask of that folder.
// The settings start at the catalogue's defaults (the user's settings file is
// not read); each --set then replaces the value text of one setting, in the
// order given. SOURCE becomes the source picture and one composition runs
// that saves, to OUTPUT or to the name the settings derive from the source;
// every question (overwriting) is answered yes. The workspace is WxH pixels
// (800x600 by default); --preview writes it as a PNG file.
//
// Standard output receives the path of the file written. Exit status: 0
// written; 1 nothing written (one line on standard error says why); 2 wrong
// usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/interface_texts.h"
#include "app/settings_catalogue.h"
#include "engine/engine.h"
#include "image/c32bppDIB.h"
#include "listcontrol/list_store.h"
#include "platform/base/modCommon.h"
#include "platform/ports/settings_store.h"
#include "platform/ports/ui_port.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "compose-dump: %s\n"
               "usage: compose-dump [--set KEY=VALUE]... [--workspace WxH] [--preview FILE.png] SOURCE [OUTPUT]\n",
               why);
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "compose-dump: %s\n", why.c_str());
  return 1;
}

// "WxH" with both sides from 1 to 16384.
bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  const long a = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + x) return false;
  const long b = std::strtol(text.c_str() + x + 1, &end, 10);
  if (*end != '\0' || a < 1 || b < 1 || a > 16384 || b > 16384) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

bool WritePreview(const toolkit::PictureBox& box, const std::string& path) {
  c32bppDIB picture;
  if (box.Image() == nullptr || !picture.InitializeDIB(box.PixelWidth(), box.PixelHeight())) return false;
  for (int y = 0; y < box.PixelHeight(); ++y) {
    const uint8_t* from = box.Image()->RowTop(y);
    uint8_t* to = picture.RowTop(y);
    for (int x = 0; x < box.PixelWidth(); ++x) {
      to[x * 4 + 0] = from[x * 4 + 0];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4 + 2];
      to[x * 4 + 3] = 255;
    }
  }
  return picture.SaveToFile_PNG(path, false).ok();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> sets;
  int workspaceW = 800, workspaceH = 600;
  std::string preview;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--set" || arg == "--workspace" || arg == "--preview") {
      if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
      const std::string value = argv[++i];
      if (arg == "--set") {
        const size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return Usage("--set needs KEY=VALUE");
        sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      } else if (arg == "--workspace") {
        if (!ParseSize(value, workspaceW, workspaceH)) return Usage("--workspace needs WxH");
      } else {
        preview = value;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return Usage(("unknown option " + arg).c_str());
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage("one SOURCE and at most one OUTPUT");

  app::LoadInterfaceTexts();
  listcontrol::ListStore list;
  engine::MainWindowState window;
  engine::Engine composer(list, window);
  ports::MemorySettingsStore defaults;
  app::LoadSettings(list, defaults, composer.MaskFolders);
  for (const auto& [key, value] : sets) {
    if (list.FindKey(key) < 0) return Usage(("no setting has the key " + key).c_str());
    list.SetListFromKey(key, value);
  }

  uiport::Handlers answers;
  answers.askYesNo = [](const std::string&, const std::string&, uiport::Icon, bool) { return true; };
  answers.showMessage = [](const std::string& text, const std::string&, uiport::Icon) {
    std::fprintf(stderr, "compose-dump: message: %s\n", text.c_str());
  };
  uiport::Install(answers);

  composer.picBack.SetSize(workspaceW, workspaceH);
  window.SourceFileName = positional[0];
  if (!modCommon::FileExists(window.SourceFileName)) return Fail("no such source file: " + positional[0]);
  const engine::CompositionResult result =
      composer.CreateImage(positional.size() > 1 ? positional[1] : std::string(), true, true);

  if (!preview.empty() && !WritePreview(composer.picBack, preview)) {
    return Fail("could not write the preview " + preview);
  }
  switch (result.Outcome) {
    case engine::SaveOutcome::Saved:
      std::printf("%s\n", result.OutputFileName.c_str());
      return 0;
    case engine::SaveOutcome::Declined:
      return Fail("not saved: the overwrite was declined: " + result.OutputFileName);
    case engine::SaveOutcome::Failed:
      return Fail("could not write " + (result.OutputFileName.empty() ? "(no name)" : result.OutputFileName) + ": " +
                  result.SaveFailure);
    case engine::SaveOutcome::NotAsked:
      break;
  }
  return Fail("nothing was saved");
}
