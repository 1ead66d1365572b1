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

// The bytes of one load: a range of bytes in memory, read in place (a
// file's bytes are read whole first, once, and loaded as such a range).
struct LoadSource {
  std::span<const uint8_t> bytes;
  int64_t start = 0;
  int64_t length = 0;
  std::span<const uint8_t> Range() const {
    return bytes.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
  }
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
  std::vector<uint8_t> reencoded{};  // the PNG re-encoding of a platform decode
};

// What a step of the reader order did: it did not recognise the data, it
// recognised it (whether or not a picture was produced), or the load ends
// here without a picture (memory ran out).
enum class Step { NotMine, Recognised, Abort };

Step ReadPng(Load& load) {
  cPNGparser png;
  const bool recognised =
      png.LoadStream(load.source.bytes, load.self, load.source.start, load.source.length, load.token);
  if (!png.ErrorDescription().empty()) uiport::ShowMessage(png.ErrorDescription());
  if (png.ResourceExhausted()) return Step::Abort;
  return recognised ? Step::Recognised : Step::NotMine;
}

Step ReadGif(Load& load) {
  cGIFparser gif;
  return gif.LoadStream(load.source.bytes, load.self, load.source.start, load.source.length) ? Step::Recognised
                                                                                             : Step::NotMine;
}

Step ReadIco(Load& load) {
  cICOparser ico;
  int64_t length = load.source.length;
  return ico.LoadStream(load.source.bytes, load.self, load.source.start, length, load.iconCx, load.iconCy,
                        load.iconBitDepth, load.token)
             ? Step::Recognised
             : Step::NotMine;
}

Step ReadBmp(Load& load) {
  cBMPparser bmp;
  return bmp.LoadStream(load.source.bytes, load.self, load.source.start, load.source.length) ? Step::Recognised
                                                                                             : Step::NotMine;
}

// The platform decoder, on the range in place. A decoded picture counts as
// a PNG and, to be kept, is re-encoded as one.
Step ReadPlatform(Load& load) {
  cGDIPlus bridge;
  load.platformDecoded = bridge.LoadImageToDIB(std::string(), load.source.Range(), load.self, load.token);
  if (load.platformDecoded) {
    if (load.SaveFormat) bridge.SaveToPNG(std::string(), load.reencoded, load.self, load.token);
    load.self.SetImageType(ImageTypes::PNG);
    return Step::Recognised;
  }
  if (load.self.Handle() != nullptr) load.self.DestroyDIB();
  return Step::NotMine;
}

Step ReadTga(Load& load) {
  cTGAparser tga;
  return tga.LoadStream(load.source.bytes, load.self, load.source.start, load.source.length) ? Step::Recognised
                                                                                             : Step::NotMine;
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
  source.bytes = bytes;
  source.start = start;
  source.length = length;
  return true;
}

}  // namespace

// The reader order (kReaderOrder above). False when no picture was produced;
// the surface is then empty and says why (c32bppDIB::LoadFailure). With
// SaveFormat the surface keeps the loaded bytes: `owned` (a file's bytes,
// taken over without a copy) when given, else a copy of the range, or the
// PNG re-encoding of what the platform decoder read.
static bool LoadPictureAny(c32bppDIB& self, const LoadSource& source, int32_t iconCx, int32_t iconCy,
                           bool SaveFormat, int32_t iconBitDepth, std::vector<uint8_t>* owned = nullptr) {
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

  if (SaveFormat) {
    if (load.platformDecoded) {
      self.SetOriginalFormat(std::move(load.reencoded));
    } else if (owned != nullptr) {
      self.SetOriginalFormat(std::move(*owned));
    } else {
      const std::span<const uint8_t> range = source.Range();
      self.SetOriginalFormat(std::vector<uint8_t>(range.begin(), range.end()));
    }
  }
  return true;
}

// The refusal of a start by every reader of the order, where the readers
// of its signature refused it (`refused`): none when the TGA reader, last
// in the order, may take the file (only a "BM" start can hold a TGA header:
// the other signatures hold no TGA image type), the TGA reader's when it
// says more than "no picture" (too large, with its size), else theirs.
static fileio::IoResult RefusedByEveryReader(const fileio::IoResult& refused, std::span<const uint8_t> start,
                                             uint64_t fileBytes) {
  if (refused.ok()) return refused;
  const fileio::IoResult tga = cTGAparser::StartRefusal(start, fileBytes);
  if (tga.ok()) return tga;
  return refused.reason == fileio::Reason::NotAPicture ? tga : refused;
}

fileio::IoResult c32bppDIB::FileStartRefusal(const uint8_t* head, size_t size, uint64_t fileBytes) {
  const std::span<const uint8_t> start(head, size);
  fileio::IoResult refused;
  switch (imageio::Sniff(head, size)) {
    // TGA has no signature: data of no other format is a picture only when
    // a TGA header the file could hold starts it, and one within the limits
    // (a start shorter than that header decides nothing: it may be one too
    // short for the signature it starts).
    case imageio::Format::Unknown:
      if (size < cTGAparser::kHeaderBytes) return {};
      return cTGAparser::StartRefusal(start, fileBytes);
    // Where the program's own reader takes a file otherwise than the
    // platform decoder, the start is judged as that reader will read it: the
    // BMP reader copies a 32-bit file's rows from where its header says
    // (offset 0 too), the GIF reader takes the first image whatever the
    // logical screen, the PNG reader reads chunks in any order and inflates
    // what zlib refuses with its own inflate.
    case imageio::Format::Png: refused = cPNGparser::StartRefusal(start, fileBytes); break;
    case imageio::Format::Bmp: refused = cBMPparser::StartRefusal(start, fileBytes); break;
    case imageio::Format::Gif: refused = cGIFparser::StartRefusal(start); break;
    default: refused = imageio::HeaderRefusal(head, size, fileBytes); break;
  }
  return RefusedByEveryReader(refused, start, fileBytes);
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
  // The file is read once, into one buffer of its size, its start first: a
  // start that refuses the picture (damaged or too large there, no reader's
  // signature or header) spares the rest. Every reader then takes the
  // bytes in memory.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> bytes;
  fileio::IoResult read;
  try {
    read = imageio::ReadPictureFile(filename, fd, size, bytes, &c32bppDIB::FileStartRefusal);
  } catch (const std::bad_alloc&) {
    read = fileio::IoResult::Because(fileio::Reason::OutOfMemory);
  }
  ::close(fd);
  // The file shrank meanwhile.
  if (read && bytes.size() != size) read = fileio::IoResult::Because(fileio::Reason::IoError);
  if (!read) {
    DestroyDIB();
    NoteLoadFailure(read);
    return false;
  }
  LoadSource source;
  source.bytes = bytes;
  source.length = static_cast<int64_t>(bytes.size());
  return LoadPictureAny(*this, source, iconCx, iconCy, SaveFormat, iconBitDepth, &bytes);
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
