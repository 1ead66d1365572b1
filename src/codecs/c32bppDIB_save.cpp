// Saving a surface: BMP of our own making, PNG through the platform encoder
// or our own writer, JPEG through the platform encoder, TGA through our own
// writer; the PNG property set.
//
// Every file save replaces the target through the one save of files
// (fileio::SaveFile: a temporary file beside it, renamed over it), so a
// failing encoder, a full disk or a refused overwrite never loses or damages
// the old file. The encoders build the whole file in memory first; the BMP
// is written straight from the surface. The overwrite question comes first,
// after the check that the file may be replaced at all. A read-only file,
// and the source a guard keeps (fileio::SourceGuard), are not replaced, in
// any format. A file save returns why it failed.
#include <cstring>

#include "codecs/bmp_write.h"
#include "codecs/cPNGwriter.h"
#include "codecs/cTGAparser.h"
#include "image/c32bppDIB.h"
#include "image/cGDIPlus.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/base/interface_text.h"
#include "platform/ports/ui_port.h"

namespace {

using fileio::IoResult;
using fileio::Reason;

constexpr int kOverwriteQuestion = 245;

// What every file save checks first: a name, a picture, and, when the file
// exists and the caller wants to be asked, the answer to the overwrite
// question. A file that will not be replaced (the source, a read-only
// file, ...) is refused before it is asked about.
IoResult BeforeSave(const std::string& filename, bool havePicture, bool PromptOverwrite) {
  if (filename.empty()) return IoResult::Because(Reason::NoFileName);
  if (!havePicture) return IoResult::Because(Reason::NotEncoded);
  if (!PromptOverwrite || !modParsers::PathExists(filename)) return {};
  if (const IoResult replaceable = fileio::CheckReplaceable(filename); !replaceable) return replaceable;
  const std::string text = uitext::InterfaceText(kOverwriteQuestion) + "\n" + filename;
  if (!uiport::AskYesNo(text, std::string(), uiport::Icon::Question, false)) return IoResult::Because(Reason::Declined);
  return {};
}

}  // namespace

// ---- BMP ----------------------------------------------------------------------

bool c32bppDIB::SaveToStream(std::vector<uint8_t>& outStream) {
  if (m_hDIB == nullptr) return false;
  const uint16_t bpp = m_Alpha ? 32 : 24;
  const int64_t imageSize = modParsers::AlignedRowBytes(static_cast<uint8_t>(bpp), m_Width) * m_Height;
  if (imageSize > 0xFFFFFFFFll - bmpwrite::kHeadersSize) return false;
  std::vector<uint8_t> out;
  try {
    if (bpp == 32) {
      // The rows are the surface's memory as it is: copied once, without
      // clearing the room for them first.
      uint8_t headers[bmpwrite::kHeadersSize];
      bmpwrite::PutHeaders(headers, m_Width, m_Height, bpp, static_cast<uint32_t>(imageSize));
      out.reserve(static_cast<size_t>(imageSize) + bmpwrite::kHeadersSize);
      out.insert(out.end(), headers, headers + bmpwrite::kHeadersSize);
      out.insert(out.end(), m_Bits, m_Bits + imageSize);
    } else {
      out.assign(static_cast<size_t>(imageSize) + bmpwrite::kHeadersSize, 0);
      bmpwrite::PutHeaders(out.data(), m_Width, m_Height, bpp, static_cast<uint32_t>(imageSize));
      std::vector<uint8_t> rows;
      if (!GetDIBbits(rows, true, true, false, true, true, 0, 0, 0, 0, true) ||
          static_cast<int64_t>(rows.size()) != imageSize) {
        outStream.clear();
        return false;
      }
      std::memcpy(out.data() + bmpwrite::kHeadersSize, rows.data(), rows.size());
    }
  } catch (...) {
    outStream.clear();
    return false;
  }
  outStream.swap(out);
  return true;
}

IoResult c32bppDIB::SaveToFile(const std::string& filename, bool PromptOverwrite, uint32_t PixelsPerMetre) {
  if (const IoResult asked = BeforeSave(filename, m_hDIB != nullptr, PromptOverwrite); !asked) return asked;
  // Written from the surface's memory: 32-bit rows as they are (the file's
  // rows, without a copy), 24-bit rows made a few at a time.
  if (!m_Alpha) {
    const uint32_t imageSize = bmpwrite::ImageSize24(*m_hDIB);
    if (imageSize == 0) return IoResult::Because(Reason::NotEncoded);
    return fileio::SaveFile(filename,
                            [&](int fd) { return bmpwrite::WriteFile24(*m_hDIB, imageSize, PixelsPerMetre, fd); });
  }
  const int64_t imageSize = modParsers::AlignedRowBytes(32, m_Width) * m_Height;
  if (imageSize > 0xFFFFFFFFll - bmpwrite::kHeadersSize) return IoResult::Because(Reason::NotEncoded);
  uint8_t headers[bmpwrite::kHeadersSize];
  bmpwrite::PutHeaders(headers, m_Width, m_Height, 32, static_cast<uint32_t>(imageSize), PixelsPerMetre);
  return fileio::SaveFile(filename, [&](int fd) {
    return fileio::WriteAll(fd, headers, sizeof headers) &&
           fileio::WriteAll(fd, m_Bits, static_cast<size_t>(imageSize));
  });
}

// ---- PNG ------------------------------------------------------------------------

bool c32bppDIB::SaveToStream_PNG(std::vector<uint8_t>& outStream) {
  outStream.clear();
  if (m_hDIB == nullptr) return false;
  auto platform = [&]() {
    std::vector<uint8_t> bytes;
    bool ok;
    if (m_GdiBridge) {
      ok = m_GdiBridge->SaveToPNG(std::string(), bytes, *this, m_gdiToken);
    } else {
      cGDIPlus bridge;
      ok = bridge.SaveToPNG(std::string(), bytes, *this, m_gdiToken);
    }
    if (ok && !bytes.empty()) {
      outStream.swap(bytes);
      return true;
    }
    return false;
  };
  if (m_PngProperties) {
    if (m_PngProperties->WritePNG(*this, std::string(), outStream)) return true;
    return platform();
  }
  if (platform()) return true;
  cPNGwriter writer;
  return writer.WritePNG(*this, std::string(), outStream);
}

IoResult c32bppDIB::SaveToFile_PNG(const std::string& filename, bool PromptOverwrite) {
  if (const IoResult asked = BeforeSave(filename, m_hDIB != nullptr, PromptOverwrite); !asked) return asked;
  std::vector<uint8_t> bytes;
  if (!SaveToStream_PNG(bytes)) return IoResult::Because(Reason::NotEncoded);
  return fileio::SaveFileBytes(filename, bytes);
}

// ---- JPEG -----------------------------------------------------------------------

bool c32bppDIB::SaveToStream_JPG(std::vector<uint8_t>& outStream, int32_t Quality) {
  outStream.clear();
  if (m_hDIB == nullptr) return false;
  std::vector<uint8_t> bytes;
  bool ok;
  if (m_GdiBridge) {
    ok = m_GdiBridge->SaveToJPG(std::string(), bytes, *this, Quality, m_gdiToken);
  } else {
    cGDIPlus bridge;
    ok = bridge.SaveToJPG(std::string(), bytes, *this, Quality, m_gdiToken);
  }
  if (!ok || bytes.empty()) return false;
  outStream.swap(bytes);
  return true;
}

IoResult c32bppDIB::SaveToFile_JPG(const std::string& filename, int32_t Quality, bool PromptOverwrite) {
  if (const IoResult asked = BeforeSave(filename, m_hDIB != nullptr, PromptOverwrite); !asked) return asked;
  std::vector<uint8_t> bytes;
  if (!SaveToStream_JPG(bytes, Quality)) return IoResult::Because(Reason::NotEncoded);
  return fileio::SaveFileBytes(filename, bytes);
}

// ---- TGA ------------------------------------------------------------------------

bool c32bppDIB::SaveToStream_TGA(std::vector<uint8_t>& outStream, bool Compress, bool ReduceBitDepth,
                                 bool AllowPreMultipliedPixels, bool) {
  outStream.clear();
  if (m_hDIB == nullptr) return false;
  cTGAparser writer;
  return writer.SaveAsTGA(std::string(), outStream, this, AllowPreMultipliedPixels, Compress, ReduceBitDepth);
}

IoResult c32bppDIB::SaveToFile_TGA(const std::string& filename, bool Compress, bool ReduceBitDepth,
                                   bool AllowPreMultipliedPixels, bool PromptOverwrite) {
  if (const IoResult asked = BeforeSave(filename, m_hDIB != nullptr, PromptOverwrite); !asked) return asked;
  std::vector<uint8_t> bytes;
  if (!SaveToStream_TGA(bytes, Compress, ReduceBitDepth, AllowPreMultipliedPixels)) {
    return IoResult::Because(Reason::NotEncoded);
  }
  return fileio::SaveFileBytes(filename, bytes);
}

// ---- PNG properties -------------------------------------------------------------

bool c32bppDIB::PngPropertySet(int32_t PropertyID, const std::any& PropertyValue, const std::string& Caption_Misc) {
  if (PropertyID == -1) {
    m_PngProperties.reset();
    return true;
  }
  if (!PropertyValue.has_value()) {
    if (!m_PngProperties) return false;
    return m_PngProperties->RemoveProperty(PropertyID, Caption_Misc);
  }
  if (!m_PngProperties) m_PngProperties = std::make_shared<cPNGwriter>();
  return m_PngProperties->SetProperty(PropertyID, PropertyValue, Caption_Misc);
}

std::any c32bppDIB::PngPropertyGet(int32_t PropertyID, const std::string& Caption_Misc) const {
  if (m_PngProperties) return m_PngProperties->GetProperty(PropertyID, Caption_Misc);
  if (PropertyID == PngPropertyId::BackgroundColor) return int32_t{-1};
  if (PropertyID == PngPropertyId::TimeStamp) return PngDate{};
  return std::string();
}
