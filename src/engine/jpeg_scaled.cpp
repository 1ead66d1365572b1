// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "engine/jpeg_scaled.h"

#include <algorithm>
#include <csetjmp>

#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void OutputMessage(j_common_ptr) {}
void Progress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    ErrorExit(info);
  }
}

struct State {
  jpeg_decompress_struct info;
  ErrorManager err;
  jpeg_progress_mgr progress;
};

bool ReadHeader(State& st, const uint8_t* data, size_t size) {
  jpeg_mem_src(&st.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&st.info, TRUE) != JPEG_HEADER_OK) return false;
  const uint64_t pixels = static_cast<uint64_t>(st.info.image_width) * st.info.image_height;
  return st.info.image_width > 0 && st.info.image_height > 0 && pixels <= imageio::MaxPixels();
}

void Setup(State& st) {
  st.info.err = jpeg_std_error(&st.err.mgr);
  st.err.mgr.error_exit = ErrorExit;
  st.err.mgr.output_message = OutputMessage;
  jpeg_create_decompress(&st.info);
  st.progress.progress_monitor = Progress;
  st.info.progress = &st.progress;
}

// Owns nothing with a destructor: a jump out of libjpeg loses nothing.
bool HeaderBody(State& st, const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (setjmp(st.err.jump)) return false;
  if (!ReadHeader(st, data, size)) return false;
  width = static_cast<int32_t>(st.info.image_width);
  height = static_cast<int32_t>(st.info.image_height);
  return true;
}

bool DecodeBody(State& st, const uint8_t* data, size_t size, int denominator, c32bppDIB& out) {
  if (setjmp(st.err.jump)) return false;
  if (!ReadHeader(st, data, size)) return false;
  const J_COLOR_SPACE space = st.info.jpeg_color_space;
  if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) return false;
  st.info.mem->max_memory_to_use =
      static_cast<long>(std::min<uint64_t>(imageio::MaxPixels() * 8 + (uint64_t{64} << 20), uint64_t{1} << 34));
  st.info.out_color_space = JCS_EXT_BGRA;
  st.info.scale_num = 1;
  st.info.scale_denom = static_cast<unsigned int>(denominator);
  st.info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&st.info);
  if (st.info.output_components != 4 || st.info.output_width == 0 || st.info.output_height == 0) return false;
  if (st.info.output_width > INT32_MAX / 4 || st.info.output_height > INT32_MAX) return false;
  if (!out.InitializeDIB(static_cast<int32_t>(st.info.output_width), static_cast<int32_t>(st.info.output_height))) {
    return false;
  }
  while (st.info.output_scanline < st.info.output_height) {
    JSAMPROW row = out.RowTop(static_cast<int32_t>(st.info.output_scanline));
    if (jpeg_read_scanlines(&st.info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&st.info);
  return true;
}

}  // namespace

bool JpegHeaderSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  if (data == nullptr || imageio::Sniff(data, size) != imageio::Format::Jpeg) return false;
  State st{};
  Setup(st);
  const bool ok = HeaderBody(st, data, size, width, height);
  jpeg_destroy_decompress(&st.info);
  return ok;
}

bool DecodeJpegScaled(const uint8_t* data, size_t size, int denominator, c32bppDIB& out) {
  out.DestroyDIB();
  if (data == nullptr || imageio::Sniff(data, size) != imageio::Format::Jpeg) return false;
  if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return false;
  State st{};
  Setup(st);
  const bool ok = DecodeBody(st, data, size, denominator, out);
  jpeg_destroy_decompress(&st.info);
  if (!ok) {
    out.DestroyDIB();
    return false;
  }
  // The decoder leaves the fourth byte of every pixel at 255: opaque.
  out.SetAlpha(false);
  return true;
}

}  // namespace engine
