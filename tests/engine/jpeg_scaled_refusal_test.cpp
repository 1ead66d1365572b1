// Why a reduced-scale JPEG decode gives no picture: the decoders tell a
// damaged file as damaged (a scan that names a Huffman table the file does
// not define above all), a size beyond the limits as too large with its
// size, and only memory that truly ran out as memory, whether for the
// surface or for the decoder's own coefficients.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/jpeg_scaled.h"
#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "platform/pictureio/imageio.h"
#include "support/child_process.h"
#include "support/jpeg_fixtures.h"

namespace {

using fileio::IoResult;
using fileio::Reason;

// What each decoder says of the bytes, in one line: the full-size decoder,
// the scaled decoder and the engine's scaled decode into a surface (its
// memory flag), then the surface's readers.
std::string Verdicts(const std::vector<uint8_t>& jpeg) {
  const auto told = [](const IoResult& why) {
    return std::to_string(static_cast<int>(why.reason)) + ":" + std::to_string(why.errnum) + ":" +
           std::to_string(why.width) + "x" + std::to_string(why.height);
  };
  imageio::Picture full;
  const bool decoded = imageio::DecodeJpeg(jpeg.data(), jpeg.size(), full);
  jpegfix::WholeRows rows;
  IoResult scaledWhy;
  const bool scaled = imageio::DecodeJpegScaled(jpeg.data(), jpeg.size(), 2, rows, &scaledWhy);
  c32bppDIB surface;
  bool outOfMemory = true;
  const bool engineScaled = engine::DecodeJpegScaled(jpeg.data(), jpeg.size(), 2, surface, &outOfMemory);
  c32bppDIB loaded;
  const bool read = loaded.LoadPicture_Stream(jpeg, 0, 0, 0, 0, false, 32);
  return (decoded ? std::string("picture") : told(full.Failure())) + " " +
         (scaled ? std::string("picture") : told(scaledWhy)) + " " +
         (engineScaled ? std::string("picture") : outOfMemory ? "memory" : "no-memory-flag") + " " +
         (read ? std::string("picture") : told(loaded.LoadFailure()));
}

std::string Told(Reason reason, int errnum = 0, int64_t w = 0, int64_t h = 0) {
  return std::to_string(static_cast<int>(reason)) + ":" + std::to_string(errnum) + ":" + std::to_string(w) + "x" +
         std::to_string(h);
}

TEST(JpegRefusal, ADamagedFileIsToldAsDamagedAndATooLargeOneWithItsSizeNeitherAsMemory) {
  const std::string damaged = Told(Reason::NotAPicture);
  const std::string tooLarge = Told(Reason::PictureTooLarge, 0, 65500, 65500);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string expected;
  };
  const Case cases[] = {
      {"a scan naming an undefined Huffman table", jpegfix::WithAnUndefinedHuffmanTable(),
       damaged + " " + damaged + " no-memory-flag " + damaged},
      {"a frame of 65500 x 65500", jpegfix::Declaring(65500, 65500),
       tooLarge + " " + tooLarge + " no-memory-flag " + tooLarge},
      {"a file of 64 x 48", jpegfix::Encoded(64, 48), "picture picture picture picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    EXPECT_EQ(Verdicts(c.file), c.expected);
  }
}

TEST(JpegRefusal, MemoryThatRunsOutIsToldAsMemory) {
  // The surface of 4096 x 4096 (64 MiB), and the coefficients of a
  // progressive 8192 x 8192 (384 MiB), in a child given 16 MiB more.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int64_t side;
  };
  const Case cases[] = {{"the surface", jpegfix::Declaring(4096, 4096), 4096},
                        {"the decoder's coefficients", jpegfix::Declaring(8192, 8192, true), 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const testutil::ChildReport seen = testutil::RunInChild(
        [&] {
          ::malloc_trim(0);
          if (!testutil::LimitAddressSpace(uint64_t{16} << 20)) return std::string("limited=no\n");
          c32bppDIB surface;
          bool outOfMemory = false;
          const bool ok = engine::DecodeJpegScaled(c.file.data(), c.file.size(), 1, surface, &outOfMemory);
          jpegfix::WholeRows rows;
          IoResult why;
          imageio::DecodeJpegScaled(c.file.data(), c.file.size(), 1, rows, &why);
          return std::string("ok=") + (ok ? "yes" : "no") + "\nmemory=" + (outOfMemory ? "yes" : "no") +
                 "\nwhy=" + std::to_string(static_cast<int>(why.reason)) + ":" + std::to_string(why.errnum) + ":" +
                 std::to_string(why.width) + "x" + std::to_string(why.height) + "\n";
        },
        60);
    ASSERT_EQ(seen.count("limited"), 0u) << "the address space could not be limited";
    EXPECT_EQ(seen.at("ok"), "no");
    EXPECT_EQ(seen.at("memory"), "yes");
    EXPECT_EQ(seen.at("why"), Told(Reason::PictureTooLarge, ENOMEM, c.side, c.side));
  }
}

}  // namespace
