#include "codecs/cPNGparser.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/inflate.h"
#include "codecs/png_reconstruct.h"
#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  // The file stores the most significant byte first.
  return modParsers::SwapLongBytes(v);
}

bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// zlib is linked; the capability table can switch it off for tests.
bool ZlibFound() {
  return modParsers::DllHasExport("zlib1.dll", "uncompress") || modParsers::DllHasExport("zlib.dll", "uncompress");
}

// True when a stored CRC must be checked and does not match.
bool CrcMismatch(bool checkCrc, uint32_t stored, const uint8_t* typeAndData, size_t count) {
  if (!checkCrc || stored == 0) return false;
  const uLong crc = ::crc32(0L, typeAndData, static_cast<uInt>(count));
  // A computed CRC of 0 never matches (a stored 0 is not checked at all).
  return crc == 0 || static_cast<uint32_t>(crc) != stored;
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

// The bytes being parsed: a range of the caller's array (read in place) or an
// open file (read one piece at a time into a buffer).
class cPNGparser::Source {
 public:
  Source(const uint8_t* data, int64_t length) : data_(data), length_(length) {}
  Source(int fd, int64_t length) : fd_(fd), length_(length) {}

  int64_t Length() const { return length_; }
  // n bytes at offset, which the caller has checked to lie within the data;
  // nullptr when they cannot be read. The pointer is valid until the next call.
  const uint8_t* Get(int64_t offset, size_t n) {
    if (data_ != nullptr) return data_ + offset;
    try {
      if (buffer_.size() < n) buffer_.resize(n);
    } catch (const std::bad_alloc&) {
      exhausted_ = true;
      return nullptr;
    }
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, buffer_.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) error_ = std::strerror(errno);
        return nullptr;
      }
      done += static_cast<size_t>(got);
    }
    return buffer_.data();
  }
  bool Exhausted() const { return exhausted_; }
  const std::string& Error() const { return error_; }
  void Release() {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }

 private:
  const uint8_t* data_ = nullptr;
  int fd_ = -1;
  int64_t length_ = 0;
  std::vector<uint8_t> buffer_;
  bool exhausted_ = false;
  std::string error_;
};

bool cPNGparser::LoadStream(const std::vector<uint8_t>& Stream, c32bppDIB& dibClass, int32_t streamOffset,
                            int32_t streamLength, uint32_t GlobalToken) {
  m_ErrorDescription.clear();
  m_FailureReason.clear();
  m_ResourceExhausted = false;
  if (streamOffset < 0 || streamLength < 0) return false;
  if (static_cast<int64_t>(streamOffset) + streamLength > static_cast<int64_t>(Stream.size())) return false;
  if (streamLength < 8 || std::memcmp(Stream.data() + streamOffset, kSignature, 8) != 0) return false;
  Source source(Stream.data() + streamOffset, streamLength);
  return Parse(source, dibClass, GlobalToken, std::string(), &Stream, streamOffset);
}

bool cPNGparser::LoadFile(int FileHandle, const std::string& filename, c32bppDIB& dibClass, uint32_t GlobalToken) {
  m_ErrorDescription.clear();
  m_FailureReason.clear();
  m_ResourceExhausted = false;
  struct stat st;
  if (::fstat(FileHandle, &st) != 0) {
    m_ErrorDescription = std::strerror(errno);
    return false;
  }
  const int64_t length = st.st_size;
  if (length <= 56) return false;
  Source source(FileHandle, length);
  const uint8_t* head = source.Get(0, 8);
  if (head == nullptr) {
    m_ErrorDescription = source.Error().empty() ? "The file could not be read." : source.Error();
    return false;
  }
  if (std::memcmp(head, kSignature, 8) != 0) return false;
  return Parse(source, dibClass, GlobalToken, filename, nullptr, 0);
}

bool cPNGparser::Parse(Source& source, c32bppDIB& host, uint32_t GlobalToken, const std::string& filename,
                       const std::vector<uint8_t>* wholeArray, int64_t offset) {
  const int64_t length = source.Length();

  // The platform decoder first.
  {
    cGDIPlus bridge;
    bool decoded = false;
    if (wholeArray == nullptr) {
      decoded = bridge.LoadImageToDIB(filename, std::vector<uint8_t>(), host, GlobalToken);
    } else if (offset == 0 && length == static_cast<int64_t>(wholeArray->size())) {
      decoded = bridge.LoadImageToDIB(std::string(), *wholeArray, host, GlobalToken);
    } else {
      try {
        const std::vector<uint8_t> range(wholeArray->begin() + offset, wholeArray->begin() + offset + length);
        decoded = bridge.LoadImageToDIB(std::string(), range, host, GlobalToken);
      } catch (const std::bad_alloc&) {
        decoded = false;
      }
    }
    if (decoded && host.Handle() != nullptr) return true;
    if (host.Handle() != nullptr) host.DestroyDIB();
  }

  // Our own decoder.
  const bool checkCrc = ZlibFound();
  codecs::png::Header header;
  bool haveHeader = false;
  codecs::png::Colors colors;
  std::vector<uint8_t> imageData;
  try {
    imageData.reserve(static_cast<size_t>(length / 2 + 1));
  } catch (const std::bad_alloc&) {
  }

  const char* failure = nullptr;
  int64_t pos = 8;
  for (;;) {
    if (length - pos < 12) {
      failure = "The PNG data ends before its end chunk.";
      break;
    }
    const uint8_t* lengthAndType = source.Get(pos, 8);
    if (lengthAndType == nullptr) {
      failure = "The PNG file could not be read.";
      break;
    }
    const uint32_t L = BigEndian32(lengthAndType);
    uint8_t type[4];
    std::memcpy(type, lengthAndType + 4, 4);
    if ((L & 0x80000000u) != 0 || static_cast<int64_t>(L) > length - pos - 12) {
      failure = "A PNG chunk runs past the end of the data.";
      break;
    }
    uint32_t storedCrc = 0;
    if (checkCrc) {
      const uint8_t* crc = source.Get(pos + 8 + L, 4);
      if (crc == nullptr) {
        failure = "The PNG file could not be read.";
        break;
      }
      storedCrc = BigEndian32(crc);
    }
    if (TypeIs(type, "IEND")) break;
    const bool known = TypeIs(type, "IHDR") || TypeIs(type, "PLTE") || TypeIs(type, "tRNS") || TypeIs(type, "IDAT");
    if (L == 0 || !known) {
      pos += static_cast<int64_t>(L) + 12;
      continue;
    }
    // Colour types without a palette or with their own alpha ignore these.
    if (TypeIs(type, "PLTE") && (header.colorType == 0 || header.colorType == 4)) {
      pos += static_cast<int64_t>(L) + 12;
      continue;
    }
    if (TypeIs(type, "tRNS") && (header.colorType == 4 || header.colorType == 6)) {
      pos += static_cast<int64_t>(L) + 12;
      continue;
    }
    const uint8_t* chunk = source.Get(pos + 4, static_cast<size_t>(L) + 4);  // type and data
    if (chunk == nullptr) {
      if (source.Exhausted()) {
        m_ResourceExhausted = true;
        failure = "Out of memory while reading a PNG chunk.";
      } else {
        failure = "The PNG file could not be read.";
      }
      break;
    }
    const uint8_t* data = chunk + 4;
    const bool crcBad = CrcMismatch(checkCrc, storedCrc, chunk, static_cast<size_t>(L) + 4);

    if (TypeIs(type, "IHDR")) {
      if (crcBad) {
        failure = "The PNG header chunk is damaged (CRC mismatch).";
        break;
      }
      if (L < 13) {
        failure = "The PNG header chunk is too short.";
        break;
      }
      codecs::png::Header h;
      h.width = static_cast<int32_t>(BigEndian32(data));
      h.height = static_cast<int32_t>(BigEndian32(data + 4));
      h.bitDepth = data[8];
      h.colorType = data[9];
      h.interlace = data[12];
      if (h.width < 1 || h.height < 1 || data[10] != 0 || data[11] != 0 || h.interlace > 1 ||
          !codecs::png::AllowedPair(h.colorType, h.bitDepth)) {
        failure = "The PNG header is invalid.";
        break;
      }
      if (int64_t{h.width} * h.height * 32 > INT32_MAX || codecs::png::ExpectedSize(h) > INT32_MAX) {
        failure = "The PNG picture is too large.";
        break;
      }
      header = h;
      haveHeader = true;
    } else if (TypeIs(type, "PLTE")) {
      if (crcBad) {
        failure = "The PNG palette chunk is damaged (CRC mismatch).";
        break;
      }
      if (L % 3 != 0) {
        failure = "The PNG palette chunk has a wrong length.";
        break;
      }
      std::memset(colors.palette, 0, sizeof colors.palette);
      std::memcpy(colors.palette, data, L < sizeof colors.palette ? L : sizeof colors.palette);
      colors.paletteStored = true;
    } else if (TypeIs(type, "tRNS")) {
      // A damaged or short transparency chunk is dropped silently.
      if (!crcBad) {
        if (header.colorType == 0 && L >= 2) {
          colors.transparentKey = data[1];
          colors.key16[0] = static_cast<uint16_t>((data[0] << 8) | data[1]);
        } else if (header.colorType == 2 && L >= 6) {
          colors.transparentKey = (int32_t{data[1]} << 16) | (int32_t{data[3]} << 8) | data[5];
          for (int i = 0; i < 3; ++i) colors.key16[i] = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
        } else if (header.colorType == 3) {
          std::memset(colors.alphaTable, 255, sizeof colors.alphaTable);
          std::memcpy(colors.alphaTable, data, L < 256 ? L : 256);
          colors.transparentKey = 0;
        }
      }
    } else {  // IDAT
      if (crcBad) {
        failure = "A PNG image data chunk is damaged (CRC mismatch).";
        break;
      }
      try {
        imageData.insert(imageData.end(), data, data + L);
      } catch (const std::bad_alloc&) {
        failure = "Out of memory while gathering the PNG image data.";
        break;
      }
    }
    pos += static_cast<int64_t>(L) + 12;
  }
  source.Release();

  if (failure == nullptr && imageData.empty()) failure = "The PNG data holds no image data.";
  if (failure == nullptr && !haveHeader) failure = "The PNG data has no header chunk.";
  if (failure != nullptr) {
    Fail(failure);
    return true;
  }

  // Inflate into a zero-filled buffer of the size the header implies; bytes
  // the data does not fill stay 0.
  const int64_t expected = codecs::png::ExpectedSize(header);
  std::unique_ptr<uint8_t, FreeDeleter> pixels(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(expected), 1)));
  if (!pixels) {
    Fail("Out of memory for the PNG pixels.");
    return true;
  }
  bool inflated = false;
  if (checkCrc) {
    uLongf produced = static_cast<uLongf>(expected);
    inflated = ::uncompress(pixels.get(), &produced, imageData.data(), static_cast<uLong>(imageData.size())) == Z_OK;
    // Our own inflate starts from a clean buffer, so both paths give the same
    // pixels.
    if (!inflated) std::memset(pixels.get(), 0, produced < static_cast<uLongf>(expected) ? produced : expected);
  }
  if (!inflated) {
    inflated = codecs::Inflate(imageData.data(), imageData.size(), pixels.get(), static_cast<size_t>(expected));
  }
  std::vector<uint8_t>().swap(imageData);
  if (!inflated) {
    Fail("The PNG image data does not decompress.");
    return true;
  }

  // Palette pictures without a palette: black, and white at index 1 of a
  // 1-bit picture.
  if (header.colorType == 3 && !colors.paletteStored && header.bitDepth == 1) {
    colors.palette[3] = colors.palette[4] = colors.palette[5] = 255;
  }

  if (!host.InitializeDIB(header.width, header.height)) {
    Fail("No surface of the PNG picture's size could be made.");
    return true;
  }
  if (!codecs::png::Reconstruct(header, colors, pixels.get(), static_cast<size_t>(expected), host)) {
    host.DestroyDIB();
    Fail("The PNG scan lines are invalid.");
    return true;
  }
  host.SetAlpha(header.colorType == 4 || header.colorType == 6 || colors.transparentKey != -1);
  host.SetImageType(ImageTypes::PNG);
  return true;
}
