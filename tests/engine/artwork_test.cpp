// The program's own artwork: the gloss overlays compiled in as resources and
// the sample masks of the Mask folder.
#include <gtest/gtest.h>

#include <string>

#include "image/c32bppDIB.h"
#include "support/testutil.h"

namespace {

struct AlphaCount {
  int clear = 0, partial = 0, opaque = 0;
  int worstWhite = 255;  // the darkest straight colour byte of a pixel of alpha 64 or more
};

AlphaCount Count(const c32bppDIB& s) {
  AlphaCount c;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      int32_t alpha = 0;
      const int32_t colour = s.GetPixel(x, y, &alpha);
      if (alpha == 0) {
        ++c.clear;
      } else if (alpha == 255) {
        ++c.opaque;
      } else {
        ++c.partial;
      }
      if (alpha >= 64) {
        c.worstWhite = std::min({c.worstWhite, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF});
      }
    }
  }
  return c;
}

TEST(Artwork, TheSevenGlossOverlaysAreWhiteWithAlphaAt400By400) {
  for (int id = 101; id <= 107; ++id) {
    c32bppDIB gloss;
    ASSERT_TRUE(gloss.LoadPicture_Resource(std::to_string(id), "CUSTOM")) << id;
    EXPECT_EQ(gloss.Width(), 400) << id;
    EXPECT_EQ(gloss.Height(), 400) << id;
    EXPECT_TRUE(gloss.Alpha()) << id;
    const AlphaCount c = Count(gloss);
    // Translucent highlights on a see-through ground.
    EXPECT_GT(c.clear, 400 * 400 / 4) << id;
    EXPECT_GT(c.partial, 2000) << id;
    EXPECT_EQ(c.opaque, 0) << id;
    EXPECT_GE(c.worstWhite, 250) << id;
  }
  c32bppDIB none;
  EXPECT_FALSE(none.LoadPicture_Resource("108", "CUSTOM"));
  EXPECT_FALSE(none.LoadPicture_Resource("100", "CUSTOM"));
}

// A mask is an opaque frame with a see-through window in its middle.
TEST(Artwork, SampleMasksAreFramesWithAWindow) {
  for (const char* name : {"heart.png", "round.png", "film.png"}) {
    c32bppDIB mask;
    ASSERT_TRUE(mask.LoadPicture_File(testutil::SourceDir() + "/data/Mask/" + name)) << name;
    const int w = mask.Width(), h = mask.Height();
    ASSERT_GE(w, 240) << name;
    ASSERT_GE(h, 240) << name;
    EXPECT_EQ(mask.GetPixelAlphaValue(w / 2, h / 2), 0) << name;
    EXPECT_EQ(mask.GetPixelAlphaValue(2, 2), 255) << name;
    EXPECT_EQ(mask.GetPixelAlphaValue(w - 3, h / 2), 255) << name;
    const AlphaCount c = Count(mask);
    EXPECT_GT(c.clear, w * h / 3) << name;
    EXPECT_GT(c.opaque, w * h / 6) << name;
  }
}

}  // namespace
