// What a decode gave, as the reader tests compare it: the picture's size,
// or why there is none; written as one line that a child process reports
// and read back from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "platform/pictureio/imageio.h"

namespace readertest {

struct Outcome {
  bool picture = false;
  int64_t width = 0, height = 0;
  fileio::IoResult why;
  bool operator==(const Outcome&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.picture) return os << "a picture of " << o.width << "x" << o.height;
  return os << "no picture: " << o.why.Text() << " (reason " << static_cast<int>(o.why.reason) << ", errnum "
            << o.why.errnum << ", " << o.why.width << "x" << o.why.height << ")";
}
inline Outcome Picture(int64_t w, int64_t h) { return {true, w, h, {}}; }
inline Outcome Refused(const fileio::IoResult& why) { return {false, 0, 0, why}; }

// The platform decoder's outcome for the bytes, and the surface's reader
// order's.
inline Outcome Decoded(const std::vector<uint8_t>& file) {
  imageio::Picture p;
  if (imageio::Decode(file, p)) return Picture(p.width, p.height);
  return Refused(p.Failure());
}
inline Outcome Loaded(const std::vector<uint8_t>& file) {
  c32bppDIB s;
  if (s.LoadPicture_Stream(file, 0, 0, 0, 0, false, 32)) return Picture(s.Width(), s.Height());
  return Refused(s.LoadFailure());
}

// "key=<outcome>\n", and the outcome read back from what follows the "="
// (an input/output error for a line that reads as none).
inline std::string Line(const std::string& key, const Outcome& o) {
  return key + "=" + (o.picture ? "picture" : "refused") + " " + std::to_string(o.width) + " " +
         std::to_string(o.height) + " " + std::to_string(static_cast<int>(o.why.reason)) + " " +
         std::to_string(o.why.errnum) + " " + std::to_string(o.why.width) + " " + std::to_string(o.why.height) +
         "\n";
}
inline Outcome FromLine(const std::string& line) {
  Outcome o;
  char kind[16] = {0};
  long long w = 0, h = 0, ww = 0, wh = 0;
  int reason = 0, errnum = 0;
  if (std::sscanf(line.c_str(), "%15s %lld %lld %d %d %lld %lld", kind, &w, &h, &reason, &errnum, &ww, &wh) != 7) {
    return Refused(fileio::IoResult::Because(fileio::Reason::IoError));
  }
  o.picture = std::string(kind) == "picture";
  o.width = w, o.height = h;
  o.why.reason = static_cast<fileio::Reason>(reason);
  o.why.errnum = errnum;
  o.why.width = ww, o.why.height = wh;
  return o;
}

}  // namespace readertest
