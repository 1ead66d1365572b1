// Loading pictures into a surface: files, byte arrays and program resources
// through the reader order, picture objects (pixbufs), bitmaps (Cairo image
// surfaces), the clipboard, and the kept source bytes.
//
// The reader order: the PNG reader (which offers the data to the platform
// decoder first), then the GIF, ICO/CUR and BMP readers; the first that
// recognises its format ends that search. When the surface is still empty,
// the platform decoder (when usable) and last the TGA reader, whose format
// has no signature.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "codecs/cBMPparser.h"
#include "codecs/cGIFparser.h"
#include "codecs/cICOparser.h"
#include "codecs/cPNGparser.h"
#include "codecs/cTGAparser.h"
#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/base/resources.h"
#include "platform/pictureio/dragdrop.h"
#include "platform/ports/ui_port.h"

namespace {

// Files of this size or smaller are never pictures the readers take.
constexpr int64_t kMinFileBytes = 57;
// Byte arrays shorter than this are refused.
constexpr int64_t kMinStreamBytes = 20;

// Reads a whole open file from its start. False on a read error, for a
// file beyond the size cap of picture files, or when memory runs out.
bool ReadWholeDescriptor(int fd, int64_t size, std::vector<uint8_t>& out) {
  if (size < 0 || static_cast<uint64_t>(size) > fileio::kMaxReadBytes) return false;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Where the bytes of one load come from: an open file (fd >= 0, with its
// name) or a range of a byte array.
struct LoadSource {
  int fd = -1;
  std::string filename;
  int64_t fileSize = 0;
  const std::vector<uint8_t>* stream = nullptr;
  int64_t start = 0;
  int64_t length = 0;
};

}  // namespace

// The reader order (see the top of the file). False when no picture was
// produced; the surface is then empty.
static bool LoadPictureAny(c32bppDIB& self, const LoadSource& source, int32_t iconCx, int32_t iconCy,
                           bool SaveFormat, int32_t iconBitDepth) {
  self.DestroyDIB();
  if (iconCx < 0) iconCx = 0;
  if (iconCy < 0) iconCy = 0;
  if (iconBitDepth < 0 || iconBitDepth > 32) iconBitDepth = 32;
  const uint32_t token = self.gdiToken();

  // ---- the PNG reader, on the open file or on the array ------------------
  bool recognised;
  {
    cPNGparser png;
    if (source.fd >= 0) {
      recognised = png.LoadFile(source.fd, source.filename, self, token);
    } else {
      recognised = png.LoadStream(*source.stream, self, static_cast<int32_t>(source.start),
                                  static_cast<int32_t>(source.length), token);
    }
    if (!png.ErrorDescription().empty()) uiport::ShowMessage(png.ErrorDescription());
    if (png.ResourceExhausted()) {
      self.DestroyDIB();
      return false;
    }
  }

  // ---- the other signature readers, on bytes in memory -------------------
  std::vector<uint8_t> fileBytes;
  const std::vector<uint8_t>* bytes = source.stream;
  int64_t start = source.start, length = source.length;
  if (source.fd >= 0) {
    bytes = &fileBytes;
    start = 0;
    length = source.fileSize;
  }
  if (!recognised) {
    if (source.fd >= 0 && !ReadWholeDescriptor(source.fd, source.fileSize, fileBytes)) {
      self.DestroyDIB();
      return false;
    }
    cGIFparser gif;
    if (!gif.LoadStream(*bytes, self, start, length)) {
      cICOparser ico;
      int64_t icoLength = length;
      if (!ico.LoadStream(*bytes, iconCx, iconCy, &self, start, icoLength, iconBitDepth, token)) {
        cBMPparser bmp;
        bmp.LoadStream(*bytes, self, start, length);
      }
    }
  }

  // ---- the platform decoder, then the TGA reader --------------------------
  std::vector<uint8_t> reencoded;
  bool platformDecoded = false;
  if (self.Handle() == nullptr) {
    if (self.isGDIplusEnabled()) {
      cGDIPlus bridge;
      if (source.fd >= 0) {
        platformDecoded = bridge.LoadImageToDIB(source.filename, std::vector<uint8_t>(), self, token);
      } else if (start == 0 && static_cast<size_t>(length) == bytes->size()) {
        platformDecoded = bridge.LoadImageToDIB(std::string(), *bytes, self, token);
      } else {
        // Only the loaded range goes to the decoder.
        const std::vector<uint8_t> range(bytes->begin() + start, bytes->begin() + start + length);
        platformDecoded = bridge.LoadImageToDIB(std::string(), range, self, token);
      }
      if (platformDecoded) {
        if (SaveFormat) bridge.SaveToPNG(std::string(), reencoded, self, token);
        self.SetImageType(ImageTypes::PNG);
      } else if (self.Handle() != nullptr) {
        self.DestroyDIB();
      }
    }
    if (!platformDecoded) {
      if (source.fd >= 0 && fileBytes.empty() && source.fileSize > 0 &&
          !ReadWholeDescriptor(source.fd, source.fileSize, fileBytes)) {
        self.DestroyDIB();
        return false;
      }
      cTGAparser tga;
      tga.LoadStream(*bytes, self, start, length);
    }
  }
  if (self.Handle() == nullptr) return false;

  // ---- the kept source bytes: the loaded range, the whole file, or the PNG
  // re-encoding of what the platform decoder read.
  if (SaveFormat) {
    if (platformDecoded) {
      self.SetOriginalFormat(std::move(reencoded));
    } else if (source.fd >= 0) {
      if (fileBytes.empty() && !ReadWholeDescriptor(source.fd, source.fileSize, fileBytes)) fileBytes.clear();
      self.SetOriginalFormat(std::move(fileBytes));
    } else {
      self.SetOriginalFormat(std::vector<uint8_t>(bytes->begin() + start, bytes->begin() + start + length));
    }
  }
  return true;
}

bool c32bppDIB::LoadPicture_File(const std::string& filename, int32_t iconCx, int32_t iconCy, bool SaveFormat,
                                 int32_t iconBitDepth) {
  const int fd = modParsers::OpenFileHandle(filename, true, (m_OSFlags & OSFlagBits::Unicode) != 0);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < kMinFileBytes) {
    ::close(fd);
    return false;
  }
  LoadSource source;
  source.fd = fd;
  source.filename = filename;
  source.fileSize = st.st_size;
  const bool ok = LoadPictureAny(*this, source, iconCx, iconCy, SaveFormat, iconBitDepth);
  ::close(fd);
  return ok;
}

bool c32bppDIB::LoadPicture_Stream(const std::vector<uint8_t>& inStream, int32_t iconCx, int32_t iconCy,
                                   int32_t streamStart, int32_t streamLength, bool SaveFormat,
                                   int32_t iconBitDepth) {
  if (inStream.empty()) return false;
  const int64_t size = static_cast<int64_t>(inStream.size());
  int64_t start = streamStart < 0 ? 0 : streamStart;
  int64_t length = streamLength == 0 ? size - start : streamLength;
  // A range that does not lie inside the array fails the guard, as does a
  // picture of fewer than 20 bytes; the surface keeps its picture.
  if (length < kMinStreamBytes || start > size || length > size - start) return false;
  LoadSource source;
  source.stream = &inStream;
  source.start = start;
  source.length = length;
  return LoadPictureAny(*this, source, iconCx, iconCy, SaveFormat, iconBitDepth);
}

bool c32bppDIB::LoadPicture_Resource(const std::string& ResIndex, const std::string& ResSection, int32_t iconCx,
                                     int32_t iconCy, int32_t streamStart, int32_t streamLength,
                                     int32_t iconBitDepth) {
  // A section given as a number asks for a bitmap, icon or cursor resource
  // of the system's own kinds; the program carries none of those.
  if (!ResSection.empty() && ResSection.find_first_not_of("0123456789") == std::string::npos) {
    DestroyDIB();
    return false;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!resources::Find(ResSection, ResIndex, data, size) || size == 0) return false;
  const std::vector<uint8_t> bytes(data, data + size);
  return LoadPicture_Stream(bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
}

bool c32bppDIB::LoadPicture_StdPicture(GdkPixbuf* Picture) {
  DestroyDIB();
  if (Picture == nullptr) return false;
  cBMPparser reader;
  reader.ConvertstdPicTo32bpp(Picture, nullptr, *this, 0);
  return m_hDIB != nullptr;
}

bool c32bppDIB::LoadPicture_ByHandle(cairo_surface_t* Handle) {
  DestroyDIB();
  if (Handle == nullptr) return false;
  cBMPparser reader;
  reader.ConvertstdPicTo32bpp(nullptr, Handle, *this, 0);
  return m_hDIB != nullptr;
}

bool c32bppDIB::LoadPicture_ClipBoard() {
  GdkPixbuf* picture = dragdrop::ClipboardPicture();
  if (picture == nullptr) return false;
  const bool ok = LoadPicture_StdPicture(picture);
  dragdrop::ReleasePicture(picture);
  return ok;
}

bool c32bppDIB::LoadPicture_FromOrignalFormat(int32_t iconCx, int32_t iconCy, int32_t iconBitDepth) {
  if (m_OriginalFormat.empty()) {
    DestroyDIB();
    return false;
  }
  // A depth of 0 stands for "not given": the default of every load, 32.
  if (iconBitDepth == 0) iconBitDepth = 32;
  const std::vector<uint8_t> bytes = m_OriginalFormat;
  return LoadPicture_Stream(bytes, iconCx, iconCy, 0, 0, true, iconBitDepth);
}

bool c32bppDIB::GetOrginalFormat(std::vector<uint8_t>& outStream) const {
  outStream = m_OriginalFormat;
  return !outStream.empty();
}

int32_t c32bppDIB::SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const {
  sizeArray.clear();
  switch (m_ImageType) {
    case ImageTypes::Icon:
    case ImageTypes::Cursor:
    case ImageTypes::IconAlpha:
    case ImageTypes::PNGIcon:
    case ImageTypes::CursorAlpha:
      break;
    default:
      return 0;
  }
  if (m_OriginalFormat.empty()) {
    sizeArray.push_back({m_Width, m_Height, 32, -1});
    return 1;
  }
  cICOparser reader;
  int64_t length = 0;
  if (!reader.LoadStream(m_OriginalFormat, 32, 32, nullptr, 0, length, 32)) return 0;
  const int32_t count = reader.IconCount();
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t depth = reader.bitDepth(i);
    int32_t colours;
    switch (depth) {
      case 1: colours = 2; break;
      case 2: colours = 4; break;
      case 4: colours = 16; break;
      case 8: colours = 256; break;
      case 24: colours = -16777216; break;
      default: colours = depth < 24 ? 16776960 : -1; break;
    }
    sizeArray.push_back({reader.Width(i), reader.Height(i), depth, colours});
  }
  return count;
}
