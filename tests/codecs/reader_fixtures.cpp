/*
 * Builds reference pictures and hand-made GIF bytes for the reader tests, and turns outside tools'
 * output back into pictures to compare. Pictures travel as Rgba (straight RGBA, top row first).
 * WritePam hands one to a tool as PAM. PnmFromCommand runs a shell command through CommandInto and
 * reads its netpbm output with ReadPnm. CompareSurface checks a c32bppDIB against a premultiplied
 * reference. Gif::Bytes lays out a one-image file whose data LzwLiterals codes and SubBlocks
 * splits.
 */
#include "reader_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace readertest {

Rgba TestPicture(int w, int h, bool alpha) {
  Rgba p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Red ramps across each row: for w = 5, x = 2 gives 127 and x = 4 gives 255; a width of 1
      // divides by 1 instead of 0.
      const int r = (x * 255) / (w > 1 ? w - 1 : 1);
      const int g = (y * 255) / (h > 1 ? h - 1 : 1);
      const int b = ((x + y) * 37) & 255;
      uint8_t a = 255;
      if (alpha) {
        // (x + 3y) % 5 cycles five alphas, so transparent, half and opaque pixels neighbour each
        // other along rows and columns.
        switch ((x + 3 * y) % 5) {
          case 0: a = 0; break;
          case 1: a = 128; break;
          case 2: a = 255; break;
          case 3: a = 64; break;
          default: a = 200; break;
        }
      }
      p.set(x, y, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), a);
    }
  }
  // Needs w > 1 so that column 1 exists.
  if (alpha && w > 1 && h > 0) p.set(1, 0, 220, 180, 160, 100);  // colours above alpha: straight alpha
  return p;
}

bool WritePam(const std::string& path, const Rgba& picture) {
  bool opaque = true;
  // Opaque only when every fourth byte from index 3 is 255; an empty picture counts as opaque.
  for (size_t i = 3; i < picture.px.size(); i += 4) opaque = opaque && picture.px[i] == 255;
  std::ostringstream head;
  head << "P7\nWIDTH " << picture.w << "\nHEIGHT " << picture.h << "\nDEPTH " << (opaque ? 3 : 4)
       << "\nMAXVAL 255\nTUPLTYPE " << (opaque ? "RGB" : "RGB_ALPHA") << "\nENDHDR\n";
  const std::string h = head.str();
  std::vector<uint8_t> bytes(h.begin(), h.end());
  for (size_t i = 0; i < picture.px.size(); i += 4) {
    // Copies 3 bytes a pixel (alpha dropped) for DEPTH 3, else all 4.
    bytes.insert(bytes.end(), picture.px.begin() + i, picture.px.begin() + i + (opaque ? 3 : 4));
  }
  return testutil::WriteFile(path, bytes);
}

namespace {
bool FromNetPbm(const testutil::NetPbm& pbm, Rgba& out) {
  // Any other depth returns false and leaves `out` untouched.
  if (pbm.depth < 1 || pbm.depth > 4) return false;
  out = Rgba(pbm.width, pbm.height);
  // Samples are read at i * depth, so they must hold n * depth bytes.
  const size_t n = static_cast<size_t>(pbm.width) * pbm.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = pbm.samples.data() + i * pbm.depth;
    uint8_t* d = out.px.data() + i * 4;
    switch (pbm.depth) {
      case 1: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
      case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
      case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
      default: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3]; break;
    }
  }
  return true;
}
}  // namespace

bool ReadPnm(const std::string& path, Rgba& out) {
  testutil::NetPbm pbm;
  // The && stops after a failed read, so `out` is only replaced for a file that parsed.
  return testutil::ReadNetPbm(path, pbm) && FromNetPbm(pbm, out);
}

std::string CommandInto(const std::string& command, const std::string& file) {
  // Standard error goes to a file beside the output; it is read back and removed before the status
  // is judged.
  const std::string errors = file + ".stderr";
  const int status =
      testutil::Run(command + " > " + testutil::ShellQuote(file) + " 2> " + testutil::ShellQuote(errors));
  std::vector<uint8_t> text, written;
  testutil::ReadFile(errors, text);
  std::remove(errors.c_str());
  // Some tools end with 0 after an error, having written nothing.
  if (status == 0 && testutil::ReadFile(file, written) && !written.empty()) return "";
  // A tool that exits 0 but writes nothing yields e.g. "`cmd` ended with 0, writing nothing: …".
  return "`" + command + "` ended with " + std::to_string(status) + (written.empty() ? ", writing nothing" : "") +
         ": " + std::string(text.begin(), text.end());
}

bool PnmFromCommand(const std::string& command, Rgba& out, std::string* why) {
  // The output file lives in this directory, so it is read before the call returns.
  testutil::TempDir dir;
  const std::string file = dir.File("out.pnm");
  const std::string failed = CommandInto(command, file);
  if (!failed.empty()) {
    if (why != nullptr) *why = failed;
    return false;
  }
  if (ReadPnm(file, out)) return true;
  if (why != nullptr) *why = "`" + command + "` wrote no picture that reads";
  return false;
}

std::string CompareSurface(const c32bppDIB& surface, const Rgba& reference, int tolerance) {
  std::ostringstream why;
  // An empty surface is reported before its size is compared.
  if (surface.Handle() == nullptr) return "the surface is empty";
  if (surface.Width() != reference.w || surface.Height() != reference.h) {
    why << "size " << surface.Width() << "x" << surface.Height() << ", expected " << reference.w << "x"
        << reference.h;
    return why.str();
  }
  for (int y = 0; y < reference.h; ++y) {
    const uint8_t* row = surface.RowTop(y);
    for (int x = 0; x < reference.w; ++x) {
      const uint8_t* r = reference.at(x, y);
      const unsigned a = r[3];
      // Premultiplies by truncation and reorders to BGRA: r = 200 with a = 128 gives 25600 / 255 =
      // 100.
      const uint8_t want[4] = {static_cast<uint8_t>(r[2] * a / 255), static_cast<uint8_t>(r[1] * a / 255),
                               static_cast<uint8_t>(r[0] * a / 255), static_cast<uint8_t>(a)};
      const uint8_t* got = row + x * 4;
      for (int c = 0; c < 4; ++c) {
        // The subtraction promotes to int, so a got byte below want gives a negative difference
        // that abs handles.
        if (std::abs(got[c] - want[c]) > tolerance) {
          why << "pixel (" << x << "," << y << ") BGRA " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
              << "," << int(got[3]) << ", expected " << int(want[0]) << "," << int(want[1]) << "," << int(want[2])
              << "," << int(want[3]);
          return why.str();
        }
      }
    }
  }
  return "";
}

Rgba Opaque(Rgba picture) {
  // The picture is taken by value, so the caller's copy keeps its alpha.
  for (size_t i = 3; i < picture.px.size(); i += 4) picture.px[i] = 255;
  return picture;
}

std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& indexes, int minCodeSize, bool endCode) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  // The end code is clear + 1; the first table entry is clear + 2.
  const int clear = 1 << minCodeSize;
  const int codeBits = minCodeSize + 1;
  auto put = [&](int code) {
    // Codes are packed least significant bit first; whole bytes leave from the low end of acc.
    acc |= static_cast<uint32_t>(code) << bits;
    bits += codeBits;
    while (bits >= 8) {
      out.push_back(acc & 255);
      acc >>= 8;
      bits -= 8;
    }
  };
  // After a clear, each literal but the first adds a table entry; the code
  // size grows when the table reaches 1 << codeBits entries.
  const int perClear = (1 << codeBits) - (clear + 2);
  // Starting at perClear puts a clear before the first literal. For minCodeSize 2: clear = 4,
  // codeBits = 3, perClear = 8 − 6 = 2, so a clear precedes every two literals.
  int sinceClear = perClear;
  for (uint8_t v : indexes) {
    if (sinceClear >= perClear) {
      put(clear);
      sinceClear = 0;
    }
    put(v);
    ++sinceClear;
  }
  if (endCode) put(clear + 1);
  // Flushes the last partial byte, its unused high bits zero.
  if (bits > 0) out.push_back(acc & 255);
  return out;
}

std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize) {
  std::vector<uint8_t> out;
  // Empty data gives only the closing 0; with blockSize 255, 600 bytes become blocks of 255, 255
  // and 90.
  for (size_t i = 0; i < data.size(); i += blockSize) {
    const size_t n = std::min(blockSize, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + n));
  }
  out.push_back(0);
  return out;
}

uint8_t Gif::TableBits(size_t bytes) {
  int n = 0;
  while ((size_t{2} << n) * 3 < bytes) ++n;
  return static_cast<uint8_t>(n);
}

std::vector<uint8_t> Gif::Bytes() const {
  std::vector<uint8_t> d(signature.begin(), signature.end());
  // A screen side of 0 falls back to the image's side.
  testutil::PutLe16(d, screenW ? screenW : w);
  testutil::PutLe16(d, screenH ? screenH : h);
  // 0x80 marks a global table; the low bits hold its size.
  d.push_back(globalTable.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(globalTable.size())));
  // Background index and aspect ratio, both 0.
  d.push_back(0);
  d.push_back(0);
  d.insert(d.end(), globalTable.begin(), globalTable.end());
  d.insert(d.end(), beforeImage.begin(), beforeImage.end());
  // 0x2C starts the image descriptor.
  d.push_back(0x2C);
  testutil::PutLe16(d, left);
  testutil::PutLe16(d, top);
  testutil::PutLe16(d, w);
  testutil::PutLe16(d, h);
  // 0x40 flags interlaced rows.
  uint8_t flags = interlaced ? 0x40 : 0;
  if (!localTable.empty()) flags |= 0x80 | TableBits(localTable.size());
  d.push_back(flags);
  d.insert(d.end(), localTable.begin(), localTable.end());
  d.push_back(static_cast<uint8_t>(minCodeSize));
  const std::vector<uint8_t> blocks = SubBlocks(LzwLiterals(indexes, minCodeSize));
  d.insert(d.end(), blocks.begin(), blocks.end());
  // afterImage defaults to the trailer 0x3B.
  d.insert(d.end(), afterImage.begin(), afterImage.end());
  return d;
}

}  // namespace readertest
