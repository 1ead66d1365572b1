/*
 * Reads an image file's width, height, resolution, bit depth and grey flag from its header without
 * decoding any pixels. Load checks that the path names a non-empty regular file and resets the
 * results. It then picks ReadTIF, ReadJPG or ReadPNG by the first two bytes, and each parser walks
 * the file through one Reader. The Reader is a cursor bounded by the size fstat reported, so no
 * step can go past the end. Values reach the 16-bit members through Store16: one that does not fit
 * fails a PNG or TIFF probe, while JPEG leaves that member unchanged.
 */
#include "image/clsImageHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/base/vb.h"

// Sequential reads from an open file, bounded by its size.
class clsImageHeader::Reader {
 public:
  // size is the file size at open time. The cursor starts at 0, but Load has already read the two
  // signature bytes, so every parser starts at offset 2.
  Reader(int fd, uint64_t size) : fd_(fd), size_(size) {}

  uint64_t Size() const { return size_; }
  uint64_t Position() const { return pos_; }
  uint64_t Remaining() const { return size_ - pos_; }

  // Reads n bytes at the cursor; false (cursor unchanged) when they are not
  // all inside the file.
  bool Read(uint8_t* out, size_t n) {
    // The length check comes first, so a short file fails before any I/O. pos_ advances only after
    // all n bytes arrive, so every false return leaves the cursor where it was.
    if (n > Remaining()) return false;
    size_t got = 0;
    while (got < n) {
      // pread reads at an explicit offset, so the descriptor's own offset is neither used nor
      // moved. A partial read loops for the rest.
      const ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(pos_ + got));
      if (r < 0 && errno == EINTR) continue;
      // End of file (0) or any error other than EINTR fails the read.
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    pos_ += n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > Remaining()) return false;
    pos_ += n;
    return true;
  }
  // Seeking to exactly size_ is allowed and leaves Remaining at 0.
  bool Seek(uint64_t pos) {
    if (pos > size_) return false;
    pos_ = pos;
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

namespace {

// Big-endian: bytes 00 00 01 00 give 256. LE32 reads the same bytes the other way round.
uint32_t BE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t LE32(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>((p[1] << 8) | p[0]); }

// A value stored into a 16-bit field: false when it does not fit.
bool Store16(double v, int16_t& out) { return vb::TryToInt16(v, out); }

bool IsFrameHeader(uint8_t marker) {
  // SOF0-SOF3, SOF5-SOF7, SOF9-SOF11, SOF13-SOF15 (C4, C8 and CC are other
  // segments).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool clsImageHeader::Load(const std::string& filename) {
  struct stat st;
  if (filename.empty() || ::stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  m_Height = 0;
  m_BitsPerPixel = 0;
  m_Width = 0;
  m_DPI = 0;
  m_IsGray = false;
  // The stat above only gates the reset, so the descriptor is checked again below.
  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = false;
  // The path may name something else by the time it is opened. An empty file is refused here too.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    Reader in(fd, static_cast<uint64_t>(st.st_size));
    uint8_t sig[2];
    if (in.Read(sig, 2)) {
      // Only little-endian TIFF is recognised. PNG and JPEG are matched on two bytes here, and
      // ReadPNG checks the other six signature bytes.
      if (sig[0] == 'I' && sig[1] == 'I') {
        ok = ReadTIF(in);
      } else if (sig[0] == 0xFF && sig[1] == 0xD8) {
        ok = ReadJPG(in);
      } else if (sig[0] == 0x89 && sig[1] == 'P') {
        ok = ReadPNG(in);
      }
    }
  }
  ::close(fd);
  return ok;
}

bool clsImageHeader::ReadPNG(Reader& in) {
  static const uint8_t kRest[6] = {'N', 'G', 13, 10, 26, 10};
  uint8_t rest[6];
  if (!in.Read(rest, 6) || std::memcmp(rest, kRest, 6) != 0) return false;
  for (;;) {
    uint8_t head[8];
    if (!in.Read(head, 8)) return false;  // the end of the file before the image data
    const uint32_t length = BE32(head);
    const char* type = reinterpret_cast<const char*>(head + 4);
    // A chunk whose length field is 0 ends the probe as a failure, whatever its type.
    if (length == 0) return false;
    // The header ends where the image data starts; its length is not needed.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return true;
    // Every other chunk must lie inside the file, its CRC included.
    if (uint64_t{length} + 4 > in.Remaining()) return false;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      uint8_t d[10];
      // IHDR starts with width (4 bytes), height (4), bit depth (1) and colour type (1). A chunk
      // shorter than 10 bytes fails, and any rest of it is skipped.
      if (length < sizeof d || !in.Read(d, sizeof d) || !in.Skip(length - sizeof d)) return false;
      if (!Store16(BE32(d), m_Width) || !Store16(BE32(d + 4), m_Height)) return false;
      // Examples: depth 8 with type 2 gives 24 bits and colour. Depth 8 with type 0 gives 8 bits
      // and grey. Depth 16 keeps 16 and never sets grey.
      m_BitsPerPixel = d[8];
      if (d[8] == 8) {
        if (d[9] == 0 || d[9] == 4) m_IsGray = true;
        if (d[9] == 2 || d[9] == 6) m_BitsPerPixel = 24;
      }
    } else if (std::memcmp(type, "pHYs", 4) == 0) {
      uint8_t d[9];
      // pHYs holds x density (4 bytes), y density (4) and a unit byte. Only x is used, and only
      // for unit 1; other units leave m_DPI at 0.
      if (length < sizeof d || !in.Read(d, sizeof d) || !in.Skip(length - sizeof d)) return false;
      if (d[8] == 1) {
        // Pixels per metre to dots per inch.
        if (!Store16(vb::RoundHalfEven(static_cast<double>(BE32(d)) * 0.0254), m_DPI)) return false;
      }
    } else if (!in.Skip(length)) {
      return false;
    }
    // The CRC is stepped over unchecked. The loop ends only at IDAT, IEND or a failure.
    if (!in.Skip(4)) return false;  // CRC
  }
}

bool clsImageHeader::ReadTIF(Reader& in) {
  uint8_t head[6];
  // head[0..1] holds the version, and only its low byte is checked. head[2..5] is the offset of
  // the first directory from the start of the file.
  if (!in.Read(head, 6) || head[0] != 42) return false;
  const uint32_t ifd = LE32(head + 2);
  uint8_t countBytes[2];
  if (!in.Seek(ifd) || !in.Read(countBytes, 2)) return false;
  const uint16_t count = LE16(countBytes);
  // The whole directory must lie inside the file.
  if (uint64_t{count} * 12 > in.Remaining()) return false;
  double quotient = 0;
  bool haveResolution = false;
  uint32_t unit = 2;  // inches, unless the directory says otherwise
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t e[12];
    if (!in.Read(e, 12)) return false;
    const uint16_t tag = LE16(e);
    const uint32_t value = LE32(e + 8);
    switch (tag) {
      case 256:
        if (!Store16(value, m_Width)) return false;
        break;
      case 257:
        if (!Store16(value, m_Height)) return false;
        break;
      // The value is the offset of an 8-byte rational (numerator, denominator). The cursor is
      // saved and restored so the directory walk carries on. A zero denominator fails the probe.
      case 282: {
        const uint64_t back = in.Position();
        uint8_t r[8];
        if (!in.Seek(value) || !in.Read(r, 8) || !in.Seek(back)) return false;
        const uint32_t denominator = LE32(r + 4);
        if (denominator == 0) return false;
        quotient = static_cast<double>(LE32(r)) / denominator;
        haveResolution = true;
        break;
      }
      case 296:
        unit = value;
        break;
      default:
        break;
    }
  }
  if (haveResolution) {
    // Unit 2 (inches) rounds half to even: 300/1 gives 300. Any other unit is treated as
    // per-centimetre and floored: 118/1 × 2.54 = 299.72 gives 299.
    const double dpi = unit == 2 ? vb::RoundHalfEven(quotient) : std::floor(quotient * 2.54);
    if (!Store16(dpi, m_DPI)) return false;
  }
  // Set to 1 whatever the directory's tags say.
  m_BitsPerPixel = 1;
  return true;
}

bool clsImageHeader::ReadJPG(Reader& in) {
  uint8_t h[4];
  // Each segment is 0xFF, a marker, then a 2-byte length that counts itself. The loop stops on a
  // short read or when a segment does not start with 0xFF.
  while (in.Read(h, 4) && h[0] == 0xFF) {
    const uint8_t marker = h[1];
    const uint16_t length = BE16(h + 2);
    // The frame data follows the scan header: no further header segments.
    if (marker == 0xDA || marker == 0xD9 || length < 2) break;
    const uint32_t bodyLength = length - 2u;
    if (bodyLength > in.Remaining()) break;  // cut by the end of the file
    // Computed before the body is read, so the Seek below always lands on the next segment,
    // however much of the body was read.
    const uint64_t next = in.Position() + bodyLength;
    if (marker == 0xE0) {
      uint8_t b[10];
      // The JFIF body holds a 5-byte identifier, a 2-byte version, the units byte at 7 and the x
      // density at 8–9.
      if (bodyLength >= sizeof b && in.Read(b, sizeof b)) {
        const uint16_t density = BE16(b + 8);
        int16_t dpi;
        if (b[7] == 1 && Store16(density, dpi)) m_DPI = dpi;
        // Example for units 2 (per centimetre): 118 × 2.54 = 299.72, which rounds to 300. A
        // density above 32767 fails Store16 and leaves m_DPI as it was.
        if (b[7] == 2 && Store16(vb::RoundHalfEven(density * 2.54), dpi)) m_DPI = dpi;
      }
    } else if (IsFrameHeader(marker)) {
      uint8_t b[6];
      // The frame body holds precision (1 byte), height (2), width (2) and component count (1).
      // One component means grey.
      if (bodyLength >= sizeof b && in.Read(b, sizeof b)) {
        int16_t v;
        if (Store16(BE16(b + 1), v)) m_Height = v;
        if (Store16(BE16(b + 3), v)) m_Width = v;
        if (b[5] == 1) m_IsGray = true;
      }
    }
    in.Seek(next);
  }
  // A JPEG always succeeds once recognised, even when truncated. Without a usable JFIF density,
  // DPI is 1.
  if (m_DPI == 0) m_DPI = 1;
  m_BitsPerPixel = 24;
  return true;
}
