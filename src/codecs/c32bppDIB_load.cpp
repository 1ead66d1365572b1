// Loading pictures into a surface: files, byte arrays and program resources
// through the reader order, picture objects (pixbufs), bitmaps (Cairo image
// surfaces), the clipboard, and the kept source bytes.
//
// The reader order is the table kReaderOrder below, walked by one loop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <span>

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
#include "platform/pictureio/imageio_probe.h"
#include "platform/ports/ui_port.h"

namespace {

// Files of this size or smaller are never pictures the readers take.
constexpr int64_t kMinFileBytes = 57;
// Byte arrays shorter than this are refused.
constexpr int64_t kMinStreamBytes = 20;

// Where the bytes of one load come from: an open file (fd >= 0, with its
// name) or a range of bytes in memory (read in place).
struct LoadSource {
  int fd = -1;
  std::string filename;
  int64_t fileSize = 0;
  std::span<const uint8_t> stream;
  int64_t start = 0;
  int64_t length = 0;
};

// One load on its way through the reader order.
struct Load {
  c32bppDIB& self;
  const LoadSource& source;
  int32_t iconCx, iconCy, iconBitDepth;
  bool SaveFormat;
  uint32_t token;
  bool recognised = false;       // a signature reader took the data
  bool platformDecoded = false;  // the platform decoder produced the picture
  std::vector<uint8_t> fileBytes{};
  std::vector<uint8_t> reencoded{};  // the PNG re-encoding of a platform decode

  // The bytes and range the readers get: the source's range in memory, or
  // the whole file once it has been read (ReadFile).
  std::span<const uint8_t> Bytes() const { return source.fd >= 0 ? std::span<const uint8_t>(fileBytes) : source.stream; }
  int64_t Start() const { return source.fd >= 0 ? 0 : source.start; }
  int64_t Length() const { return source.fd >= 0 ? source.fileSize : source.length; }
  std::span<const uint8_t> Range() const {
    return Bytes().subspan(static_cast<size_t>(Start()), static_cast<size_t>(Length()));
  }
  // Reads a file source whole, once, its start first (a start that refuses
  // the picture spares the rest, imageio::ReadPictureFile); false when that
  // fails, its reason noted on the surface.
  bool ReadFile() {
    if (source.fd < 0 || !fileBytes.empty() || source.fileSize == 0) return true;
    fileio::IoResult read;
    try {
      read = imageio::ReadPictureFile(source.filename, source.fd, static_cast<uint64_t>(source.fileSize), fileBytes);
    } catch (const std::bad_alloc&) {
      read = fileio::IoResult::Because(fileio::Reason::OutOfMemory);
    }
    // The file shrank meanwhile.
    if (read && fileBytes.size() != static_cast<size_t>(source.fileSize)) {
      read = fileio::IoResult::Because(fileio::Reason::IoError);
    }
    if (!read) fileBytes.clear();
    self.NoteLoadFailure(read);
    return read.ok();
  }
};

// What a step of the reader order did: it did not recognise the data, it
// recognised it (whether or not a picture was produced), or the load ends
// here without a picture (memory or the file ran out).
enum class Step { NotMine, Recognised, Abort };

Step ReadPng(Load& load) {
  cPNGparser png;
  const bool recognised =
      load.source.fd >= 0 ? png.LoadFile(load.source.fd, load.source.filename, load.self, load.token)
                          : png.LoadStream(load.source.stream, load.self, load.source.start, load.source.length, load.token);
  if (!png.ErrorDescription().empty()) uiport::ShowMessage(png.ErrorDescription());
  if (png.ResourceExhausted()) return Step::Abort;
  return recognised ? Step::Recognised : Step::NotMine;
}

Step ReadGif(Load& load) {
  // The readers after the PNG reader take a file's bytes in memory.
  if (!load.ReadFile()) return Step::Abort;
  cGIFparser gif;
  return gif.LoadStream(load.Bytes(), load.self, load.Start(), load.Length()) ? Step::Recognised : Step::NotMine;
}

Step ReadIco(Load& load) {
  cICOparser ico;
  int64_t length = load.Length();
  return ico.LoadStream(load.Bytes(), load.self, load.Start(), length, load.iconCx, load.iconCy, load.iconBitDepth,
                        load.token)
             ? Step::Recognised
             : Step::NotMine;
}

Step ReadBmp(Load& load) {
  cBMPparser bmp;
  return bmp.LoadStream(load.Bytes(), load.self, load.Start(), load.Length()) ? Step::Recognised : Step::NotMine;
}

// The platform decoder: the file by its name, or the range in place. A
// decoded picture counts as a PNG and, to be kept, is re-encoded as one.
Step ReadPlatform(Load& load) {
  cGDIPlus bridge;
  load.platformDecoded = load.source.fd >= 0
                             ? bridge.LoadImageToDIB(load.source.filename, {}, load.self, load.token)
                             : bridge.LoadImageToDIB(std::string(), load.Range(), load.self, load.token);
  if (load.platformDecoded) {
    if (load.SaveFormat) bridge.SaveToPNG(std::string(), load.reencoded, load.self, load.token);
    load.self.SetImageType(ImageTypes::PNG);
    return Step::Recognised;
  }
  if (load.self.Handle() != nullptr) load.self.DestroyDIB();
  return Step::NotMine;
}

Step ReadTga(Load& load) {
  // A file is read for the TGA reader only when its header may be one: TGA
  // has no signature, and the reader is tried on every file no other reader
  // decoded.
  if (load.source.fd >= 0 && load.fileBytes.empty()) {
    uint8_t head[18];
    if (load.source.fileSize < static_cast<int64_t>(sizeof head) ||
        ::pread(load.source.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        !cTGAparser::MayHold(head, static_cast<uint64_t>(load.source.fileSize))) {
      return Step::NotMine;
    }
  }
  if (!load.ReadFile()) return Step::Abort;
  cTGAparser tga;
  return tga.LoadStream(load.Bytes(), load.self, load.Start(), load.Length()) ? Step::Recognised : Step::NotMine;
}

// Whether a step is tried on this load.
bool Always(const Load&) { return true; }
bool NoReaderRecognised(const Load& load) { return !load.recognised; }
bool SurfaceEmpty(const Load& load) { return load.self.Handle() == nullptr; }
bool SurfaceEmptyPlatformUsable(const Load& load) {
  return load.self.Handle() == nullptr && load.self.isGDIplusEnabled();
}

struct ReaderStep {
  bool (*sniff)(const Load&);
  Step (*read)(Load&);
};

// The reader order. The signature readers first, the first that recognises
// its format ending their search: PNG (which offers the data to the platform
// decoder first), GIF, ICO/CUR, BMP (which hands what is no plain 32-bit BMP,
// JPEG above all, to the system picture loader). Then, while the surface is
// still empty: the platform decoder when usable, and last the TGA reader,
// whose format has no signature.
constexpr ReaderStep kReaderOrder[] = {
    {Always, ReadPng},
    {NoReaderRecognised, ReadGif},
    {NoReaderRecognised, ReadIco},
    {NoReaderRecognised, ReadBmp},
    {SurfaceEmptyPlatformUsable, ReadPlatform},
    {SurfaceEmpty, ReadTga},
};

// Fills a source with a range of bytes the way the byte-array loads take it:
// a negative start reads as 0, a length of 0 as "to the end". False for a
// range outside the bytes or shorter than the smallest picture.
bool StreamSource(std::span<const uint8_t> bytes, int32_t streamStart, int32_t streamLength, LoadSource& source) {
  if (bytes.empty()) return false;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t start = streamStart < 0 ? 0 : streamStart;
  const int64_t length = streamLength == 0 ? size - start : streamLength;
  if (length < kMinStreamBytes || start > size || length > size - start) return false;
  source.stream = bytes;
  source.start = start;
  source.length = length;
  return true;
}

}  // namespace

// The reader order (kReaderOrder above). False when no picture was produced;
// the surface is then empty and says why (c32bppDIB::LoadFailure).
static bool LoadPictureAny(c32bppDIB& self, const LoadSource& source, int32_t iconCx, int32_t iconCy,
                           bool SaveFormat, int32_t iconBitDepth) {
  self.DestroyDIB();
  self.ForgetLoadFailure();
  if (iconCx < 0) iconCx = 0;
  if (iconCy < 0) iconCy = 0;
  if (iconBitDepth < 0 || iconBitDepth > 32) iconBitDepth = 32;
  Load load{self, source, iconCx, iconCy, iconBitDepth, SaveFormat, self.gdiToken()};

  for (const ReaderStep& step : kReaderOrder) {
    if (!step.sniff(load)) continue;
    const Step result = step.read(load);
    if (result == Step::Abort) {
      self.DestroyDIB();
      return false;
    }
    if (result == Step::Recognised) load.recognised = true;
  }
  if (self.Handle() == nullptr) return false;
  self.ForgetLoadFailure();

  // The kept source bytes: the loaded range, the whole file, or the PNG
  // re-encoding of what the platform decoder read.
  if (SaveFormat) {
    if (load.platformDecoded) {
      self.SetOriginalFormat(std::move(load.reencoded));
    } else if (source.fd >= 0) {
      if (!load.ReadFile()) load.fileBytes.clear();
      self.SetOriginalFormat(std::move(load.fileBytes));
    } else {
      const std::span<const uint8_t> range = load.Range();
      self.SetOriginalFormat(std::vector<uint8_t>(range.begin(), range.end()));
    }
  }
  return true;
}

bool c32bppDIB::LoadPicture_File(const std::string& filename, int32_t iconCx, int32_t iconCy, bool SaveFormat,
                                 int32_t iconBitDepth) {
  ForgetLoadFailure();
  const int fd = modParsers::OpenFileHandle(filename, true, (m_OSFlags & OSFlagBits::Unicode) != 0);
  if (fd < 0) {
    NoteLoadFailure(fileio::CheckReadable(filename));
    return false;
  }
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
  // A range that does not lie inside the array fails the guard, as does a
  // picture of fewer than 20 bytes; the surface keeps its picture.
  ForgetLoadFailure();
  LoadSource source;
  if (!StreamSource(inStream, streamStart, streamLength, source)) return false;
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
  // The resource's bytes are read in place.
  LoadSource source;
  if (!StreamSource(std::span<const uint8_t>(data, size), streamStart, streamLength, source)) return false;
  return LoadPictureAny(*this, source, iconCx, iconCy, false, iconBitDepth);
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
  if (!reader.LoadDirectory(m_OriginalFormat, 0, length)) return 0;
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
