// Loads a picture through the surface's reader order and writes it as a PAM
// file, so that any decode can be compared with outside tools and inputs
// found by fuzzing can be replayed; or saves it through the program's own
// saves, so that outside tools can check what they write.
//
//   picture-dump [--no-platform-decoder] [--no-zlib] [--own-png] [--quality N] INPUT OUTPUT
//
// OUTPUT ending in .pam gives the PAM below. .bmp, .png, .jpg and .tga go
// through the surface's saves (an existing file is replaced: the overwrite
// question is answered yes); .gif and .tiff through the encoder save
// (24 bits, TIFF uncompressed). --own-png makes the PNG save use the
// program's own PNG writer first; --quality sets the JPEG quality (90).
//
// --no-platform-decoder switches the platform decoder off (the PNG reader
// then decodes with its own code); --no-zlib makes zlib look absent (the PNG
// reader then inflates with its own inflate and checks no CRCs).
//
// The PAM holds the surface un-premultiplied (each colour c x 255 / alpha,
// rounded; transparent pixels black), TUPLTYPE RGB_ALPHA, top row first.
// Exit status: 0 written (or --help answered); 1 the picture did not load or
// the output could not be written (one line on standard error says which,
// with the system's reason where it has one); 2 wrong usage.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "codecs/cPNGwriter.h"
#include "codecs/modSavePic.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdiplus_session.h"
#include "platform/ports/ui_port.h"
#include "tool_args.h"

namespace {

constexpr const char* kUsage =
    "usage: picture-dump [--no-platform-decoder] [--no-zlib] [--own-png] [--quality N] INPUT OUTPUT\n"
    "       OUTPUT: .pam .bmp .png .jpg .tga .gif .tiff; N: JPEG quality 0 to 100 (90)\n";

int Usage(const char* problem = nullptr) {
  if (problem != nullptr) std::fprintf(stderr, "picture-dump: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& line) {
  std::fprintf(stderr, "picture-dump: %s\n", line.c_str());
  return 1;
}

std::vector<uint8_t> ToPam(const c32bppDIB& picture) {
  const int32_t w = picture.Width(), h = picture.Height();
  const std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.reserve(out.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = picture.RowTop(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + 4 * x;
      const uint32_t a = p[3];
      uint8_t rgba[4] = {0, 0, 0, static_cast<uint8_t>(a)};
      if (a == 255) {
        rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
      } else if (a > 0) {
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = (p[2 - c] * 255u + a / 2) / a;
          rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
      }
      out.insert(out.end(), rgba, rgba + 4);
    }
  }
  return out;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// Saves through the program's own saves; an empty text on success.
std::string Save(c32bppDIB& picture, const std::string& output, const std::string& ext, bool ownPng, int quality) {
  uiport::Handlers ui;
  ui.askYesNo = [](const std::string&, const std::string&, uiport::Icon, bool) { return true; };
  uiport::Install(ui);
  fileio::IoResult saved;
  if (ext == ".bmp") {
    saved = picture.SaveToFile(output);
  } else if (ext == ".png") {
    if (ownPng) picture.PngPropertySet(PngPropertyId::FilterChoice, int32_t{0});
    saved = picture.SaveToFile_PNG(output);
  } else if (ext == ".jpg") {
    saved = picture.SaveToFile_JPG(output, quality);
  } else if (ext == ".tga") {
    saved = picture.SaveToFile_TGA(output);
  } else {
    saved = modSavePic::SaveImageFile(picture.Handle(), output, ext, static_cast<uint8_t>(quality), 24, 6);
  }
  uiport::Reset();
  if (saved) return "";
  // The place was writable a moment ago: the save itself failed (or the
  // disk filled); the system's reason if there is one now, else the save's.
  const std::string why = toolargs::WriteProblem(output);
  if (!why.empty()) return output + ": cannot be written: " + why;
  return output + ": cannot be written: the " + ext.substr(1) + " save failed (" + saved.Text() + ")";
}

int Run(int argc, char** argv) {
  if (toolargs::WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::vector<std::string> files;
  bool platformDecoder = true, zlib = true, ownPng = false;
  int quality = 90;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-platform-decoder") {
      platformDecoder = false;
    } else if (arg == "--own-png") {
      ownPng = true;
    } else if (arg == "--quality" && i + 1 < argc) {
      if (!toolargs::ParseInt(argv[++i], 0, 100, quality)) return Usage("--quality takes a whole number from 0 to 100");
    } else if (arg == "--no-zlib") {
      zlib = false;
    } else if (arg.size() > 1 && arg[0] == '-' && files.empty()) {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();
  gdiplus::SetAvailable(platformDecoder);
  modParsers::SetZlibAvailable(zlib);

  const std::string& input = files[0];
  const std::string& output = files[1];
  const std::string ext = Extension(output);
  static const char* const kKnown[] = {".pam", ".bmp", ".png", ".jpg", ".tga", ".gif", ".tiff"};
  bool known = false;
  for (const char* k : kKnown) known = known || ext == k;
  if (!known) return Usage();
  struct stat st;
  if (::stat(input.c_str(), &st) != 0) return Fail(input + ": cannot be read: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail(input + ": is a folder, not a picture file");
  if (!S_ISREG(st.st_mode)) return Fail(input + ": is not a regular file");
  c32bppDIB picture;
  if (!picture.LoadPicture_File(input)) {
    std::vector<uint8_t> bytes;
    if (fileio::ReadWholeFile(input, bytes) && bytes.size() <= 56) {
      return Fail(input + ": " + std::to_string(bytes.size()) + " bytes are too few for a picture");
    }
    return Fail(input + ": no reader could load the picture");
  }
  // Refuse an output that cannot be written before any save tries it, so
  // every format says so the same way.
  if (const std::string why = toolargs::WriteProblem(output); !why.empty()) {
    return Fail(output + ": cannot be written: " + why);
  }
  if (ext != ".pam") {
    const std::string why = Save(picture, output, ext, ownPng, quality);
    return why.empty() ? 0 : Fail(why);
  }
  if (!fileio::AtomicWriteBytes(output, ToPam(picture))) {
    const std::string why = toolargs::WriteProblem(output);
    return Fail(output + ": cannot be written" + (why.empty() ? std::string() : ": " + why));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(std::string("failed: ") + e.what());
  } catch (...) {
    return Fail("failed");
  }
}
