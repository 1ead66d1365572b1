/*
 * Builds picture files with chosen headers for tests. It starts from a small JPEG made by the
 * program's encoder, edits that JPEG's frame or scan header, writes GIF and BMP headers by hand,
 * and lengthens files with a hole through truncate. SegmentOf walks the JPEG's segments so the
 * editors can find the headers to change. StrayJpegs builds cases on either side of a 64 KiB
 * allowance of bytes outside segments, each marked with whether it must be read as damaged.
 */
#include "support/declared_pictures.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "platform/base/fileio.h"
#include "platform/pictureio/imageio.h"
#include "support/testutil.h"

namespace testutil {

namespace {

// Where the segment of the first marker `pick` accepts begins (its length
// bytes), or 0.
template <typename Pick>
size_t SegmentOf(const std::vector<uint8_t>& jpeg, Pick pick) {
  // Starts after the start marker. Each segment is FF, a marker byte and a big-endian length that
  // counts itself, so the next segment begins 2 + length further on. A byte other than FF where a
  // marker belongs ends the walk with 0.
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    if (jpeg[at] != 0xFF) return 0;
    const uint8_t marker = jpeg[at + 1];
    if (pick(marker)) return at + 2;
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> SmallJpeg(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = 200;
      p[3] = 255;
    }
  }
  std::vector<uint8_t> jpeg;
  imageio::EncodeJpeg({pixels.data(), w, h, static_cast<ptrdiff_t>(w) * 4, false}, 90, jpeg);
  return jpeg;
}

std::vector<uint8_t> JpegDeclaring(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
  const size_t frame = SegmentOf(jpeg, [](uint8_t m) { return m == 0xC0 || m == 0xC1 || m == 0xC2; });
  if (frame == 0) return {};
  // From its length bytes, the frame header holds the height at +3..+4 and the width at +5..+6,
  // big-endian; w = 300 writes 0x01, 0x2C.
  jpeg[frame + 3] = static_cast<uint8_t>(h >> 8);
  jpeg[frame + 4] = static_cast<uint8_t>(h);
  jpeg[frame + 5] = static_cast<uint8_t>(w >> 8);
  jpeg[frame + 6] = static_cast<uint8_t>(w);
  return jpeg;
}

std::vector<uint8_t> JpegWithUndefinedCodeTable(std::vector<uint8_t> jpeg) {
  const size_t scan = SegmentOf(jpeg, [](uint8_t m) { return m == 0xDA; });
  if (scan == 0) return {};
  // The count of components is at +2, then two bytes per component: its id, then its two table
  // numbers. 0x33 sets both numbers to 3.
  const uint8_t components = jpeg[scan + 2];
  for (uint8_t i = 0; i < components; ++i) jpeg[scan + 3 + 2 * i + 1] = 0x33;
  return jpeg;
}

// The flags byte 0x80 marks a global table whose size field is 0, which means two entries. Then
// come the background and aspect bytes, black and white.
std::vector<uint8_t> GifDeclaring(uint16_t w, uint16_t h) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(gif, w);
  PutLe16(gif, h);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a table of two colours
  gif.push_back(0x2C);
  PutLe16(gif, 0);
  PutLe16(gif, 0);
  PutLe16(gif, w);
  PutLe16(gif, h);
  gif.insert(gif.end(), {0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});
  return gif;
}

// The file size and the pixel offset are both 54, the length of the two headers, so no pixel bytes
// follow.
std::vector<uint8_t> BmpDeclaring(int32_t w, int32_t h) {
  std::vector<uint8_t> bmp = {'B', 'M'};
  PutLe32(bmp, 54);
  PutLe32(bmp, 0);
  PutLe32(bmp, 54);
  PutLe32(bmp, 40);
  PutLe32(bmp, static_cast<uint32_t>(w));
  PutLe32(bmp, static_cast<uint32_t>(h));
  PutLe16(bmp, 1);
  PutLe16(bmp, 24);
  for (int i = 0; i < 6; ++i) PutLe32(bmp, 0);
  return bmp;
}

// Past the written bytes, the file reads as zeros up to `size`.
bool WriteWithHole(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t size) {
  return WriteFile(path, bytes) && ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

std::vector<uint8_t> JpegBehindSegments(const std::vector<uint8_t>& jpeg, int count) {
  // Each segment is APP1 with length 0xFFFF, which counts its own two bytes, so 65533 filler bytes
  // follow it; count 2 puts the frame header about 128 KiB in.
  std::vector<uint8_t> far = {0xFF, 0xD8};
  for (int i = 0; i < count; ++i) {
    far.insert(far.end(), {0xFF, 0xE1, 0xFF, 0xFF});
    far.resize(far.size() + 65533, 0x20);
  }
  if (jpeg.size() > 2) far.insert(far.end(), jpeg.begin() + 2, jpeg.end());
  return far;
}

bool StrayJpeg::Write(const std::string& path) const {
  return size > 0 ? WriteWithHole(path, start, size) : WriteFile(path, start);
}

std::vector<StrayJpeg> StrayJpegs() {
  constexpr size_t kAllowance = size_t{64} << 10;
  const std::vector<uint8_t> app0 = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',
                                     0,    1,    1,    0,    0,    1,    0,   1,   0,   0};
  std::vector<uint8_t> fill = {0xFF, 0xD8};
  fill.resize(size_t{256} << 10, 0xFF);
  std::vector<uint8_t> restarts = {0xFF, 0xD8};
  for (int i = 0; i < 65536; ++i) restarts.insert(restarts.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8)});
  // A 64 x 48 picture with `stray` bytes after its first segment.
  const std::vector<uint8_t> jpeg = SmallJpeg(64, 48);
  const auto afterFirstSegment = [&jpeg](const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> j = jpeg;
    // The first segment's length bytes sit at 4 and 5, and the segment ends at 4 + length; a JFIF
    // length of 16 gives 20. A file too short, or a length past the end, puts the bytes at the
    // end.
    const size_t at = j.size() >= 6 ? std::min(j.size(), 4 + (size_t{j[4]} << 8 | j[5])) : j.size();
    j.insert(j.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return j;
  };
  const auto strayAfterFirstSegment = [&](size_t stray) { return afterFirstSegment(std::vector<uint8_t>(stray, 0)); };
  // Markers without a length, RST0 to RST7 in turn and TEM, `bytes` of them.
  const auto markers = [](size_t bytes) {
    std::vector<uint8_t> m;
    for (size_t i = 0; m.size() < bytes; ++i) m.insert(m.end(), {0xFF, static_cast<uint8_t>(0xD0 + i % 8), 0xFF, 0x01});
    m.resize(bytes);
    return m;
  };
  std::vector<uint8_t> markersAndFill = markers(kAllowance);
  // One 0xFF after exactly 64 KiB of markers goes one byte past the allowance.
  markersAndFill.push_back(0xFF);
  constexpr uint64_t kFile = fileio::kMaxReadBytes;
  return {
      {"a start, then zeros", {0xFF, 0xD8, 0xFF}, kFile, true},
      {"a start and an application segment, then zeros", app0, kFile, true},
      {"a start, then fill bytes", fill, kFile, true},
      {"a start, then restart markers", restarts, kFile, true},
      {"64 x 48 with 64 KiB of stray bytes after its first segment", strayAfterFirstSegment(kAllowance), 0, false},
      {"64 x 48 with 64 KiB and one stray byte after its first segment", strayAfterFirstSegment(kAllowance + 1), 0,
       true},
      {"64 x 48 with a fill byte, a restart marker and a fill byte after its first segment",
       afterFirstSegment({0xFF, 0xFF, 0xD3, 0xFF}), 0, false},
      {"64 x 48 with 64 KiB of markers without a length after its first segment", afterFirstSegment(markers(kAllowance)),
       0, false},
      {"64 x 48 with 64 KiB of markers without a length and a fill byte after its first segment",
       afterFirstSegment(markersAndFill), 0, true},
      {"64 x 48 with 1 MiB of fill bytes after its first segment",
       afterFirstSegment(std::vector<uint8_t>(size_t{1} << 20, 0xFF)), 0, true},
  };
}

std::vector<uint8_t> PhotoWithLinks(const std::string& photo, const std::string& symbolic, const std::string& hard) {
  // Any name that already exists makes the call fail.
  const std::vector<uint8_t> bytes = SmallJpeg(16, 12);
  if (!WriteFile(photo, bytes) || ::symlink(photo.c_str(), symbolic.c_str()) != 0 ||
      ::link(photo.c_str(), hard.c_str()) != 0) {
    return {};
  }
  return bytes;
}

}  // namespace testutil
