/*
 * Encodes a packed RGB picture into GIF or TIFF file bytes in the caller's vector. For GIF,
 * ReduceToPalette turns the pixels into palette indices, the palette becomes a power-of-two giflib
 * colour map, and giflib writes through GifWrite, which appends to the vector. For TIFF, libtiff
 * writes through the Mem* callbacks over a MemFile that grows the same vector; rows are widened to
 * RGBA when an alpha sample is asked for. Both encoders clear the output and set the error text,
 * when a pointer is given, on failure.
 */
#include "platform/pictureio/rgb_encoders.h"

#include "platform/pictureio/palette.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rgbenc {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The buffer must hold exactly width * height * 3 bytes (2 x 3 needs 18), because both encoders
// index rows by that layout.
bool Valid(const RgbPicture& pic) {
  return pic.width > 0 && pic.height > 0 &&
         pic.rgb.size() == static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 3;
}

// ---- GIF ----
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  // UserData is the `out` vector given to EGifOpen, so bytes land in write order; returning
  // `length` reports every byte as taken.
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// ---- TIFF in memory ----
struct MemFile {
  std::vector<uint8_t>* data;
  uint64_t pos = 0;
};

// A read at or past the end gives 0 bytes; otherwise it gives at most what remains after pos (10
// asked with 4 left gives 4).
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  if (size < 0 || f->pos >= f->data->size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f->data->size() - f->pos);
  std::memcpy(buf, f->data->data() + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}
// A write past the end first grows the vector, zero-filling any gap a seek left; a failed
// allocation returns -1, so the bytes are not reported written.
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  if (size < 0) return -1;
  const uint64_t end = f->pos + static_cast<uint64_t>(size);
  try {
    if (end > f->data->size()) f->data->resize(end);
  } catch (...) {
    return -1;
  }
  std::memcpy(f->data->data() + f->pos, buf, static_cast<size_t>(size));
  f->pos = end;
  return size;
}
// SEEK_SET and any other whence count from 0, SEEK_CUR from pos, SEEK_END from the size; pos may
// pass the end until a write fills it.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = f->data->size();
  f->pos = base + off;
  return f->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->data->size(); }
// Reporting no mapping makes libtiff go through MemRead instead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

bool EncodeGIF(const RgbPicture& pic, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (!Valid(pic)) {
    SetError(error, "invalid picture");
    return false;
  }
  const size_t count = static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
  std::vector<uint8_t> indices, palette;
  // The rows below read `indices` as one byte per pixel; an empty palette counts as a failure too.
  if (!ReduceToPalette(pic.rgb.data(), count, palette, indices) || palette.empty()) {
    SetError(error, "colour reduction failed");
    return false;
  }
  std::vector<GifColorType> colors(palette.size() / 3);
  for (size_t i = 0; i < colors.size(); ++i) {
    colors[i] = GifColorType{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
  }
  // The smallest exponent, at least 1, whose map holds every colour: 2 colours give 1 bit, 3 give
  // 2 (a map of 4), 256 give 8.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(colors.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (map == nullptr) return false;
  for (size_t i = 0; i < colors.size(); ++i) map->Colors[i] = colors[i];
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  if (gif == nullptr) {
    GifFreeMapObject(map);
    SetError(error, GifErrorString(err));
    return false;
  }
  // One image covering the whole screen, not interlaced, with no local map, so it uses the global
  // map.
  bool ok = EGifPutScreenDesc(gif, pic.width, pic.height, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, pic.width, pic.height, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < pic.height; ++y) {
    ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * pic.width, pic.width) == GIF_OK;
  }
  // The error is read from the handle before EGifCloseFile frees it.
  if (!ok) SetError(error, GifErrorString(gif->Error));
  // The close runs on every path; its error replaces the text only when the rows succeeded, so the
  // first failure's message is kept.
  if (EGifCloseFile(gif, &err) != GIF_OK && ok) {
    ok = false;
    SetError(error, GifErrorString(err));
  }
  GifFreeMapObject(map);
  // A failed encode leaves no partial file in `out`.
  if (!ok) out.clear();
  return ok;
}

bool EncodeTIFF(const RgbPicture& pic, int32_t compression, int32_t colorDepth, std::vector<uint8_t>& out,
                std::string* error) {
  out.clear();
  if (!Valid(pic)) {
    SetError(error, "invalid picture");
    return false;
  }
  // These handlers are process-wide; with none set, a failure shows only as the return value and
  // the generic text.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  // `file` points at `out`, so libtiff writes straight into the caller's vector; it must outlive
  // `tif`, which TIFFClose below ensures.
  MemFile file{&out, 0};
  TIFF* tif = TIFFClientOpen("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (tif == nullptr) {
    SetError(error, "TIFF encoding failed");
    return false;
  }
  const int samples = colorDepth == 32 ? 4 : 3;
  // kTiffCompressionNone and every unknown code give no compression.
  uint16_t comp = COMPRESSION_NONE;
  if (compression == kTiffCompressionLZW) comp = COMPRESSION_LZW;
  if (compression == kTiffCompressionRLE) comp = COMPRESSION_PACKBITS;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pic.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pic.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
  if (samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // Width 100 at 32 bits gives 400 bytes.
  const uint32_t rowBytes = static_cast<uint32_t>(pic.width) * samples;
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<uint8_t> row(rowBytes);
  bool ok = true;
  for (int32_t y = 0; ok && y < pic.height; ++y) {
    // The source row always has 3 bytes a pixel, whatever `samples` is.
    const uint8_t* src = pic.rgb.data() + static_cast<size_t>(y) * pic.width * 3;
    if (samples == 3) {
      std::memcpy(row.data(), src, rowBytes);
    } else {
      for (int32_t x = 0; x < pic.width; ++x) {
        std::memcpy(row.data() + x * 4, src + x * 3, 3);
        // The added alpha is 255, so every pixel stays opaque.
        row[x * 4 + 3] = 255;
      }
    }
    // Rows go in order from 0, which compressed strips need.
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  // Closing flushes the last strip and the directory through MemWrite, so `out` is whole only
  // after this; it also frees the handle after a failure.
  TIFFClose(tif);
  if (!ok) {
    out.clear();
    SetError(error, "TIFF encoding failed");
  }
  return ok;
}

}  // namespace rgbenc
