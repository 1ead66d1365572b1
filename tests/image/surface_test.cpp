/*
 * Exercises the life cycle of a c32bppDIB surface: its default state, how InitializeDIB sizes the
 * pixel buffer and resets everything when it fails, what EraseDIB and DestroyDIB keep, how
 * LoadDIBinDC selects the bitmap into a device context and releases it, and what SwapDIBs
 * exchanges. gdiplus::ActiveSessions is read before and after each block, so a surface or cGDIPlus
 * bridge that opens a session without closing it shows up as a changed count.
 * gdiplus::SetAvailable changes process-wide state, so any test that turns it off has to turn it
 * back on before it ends.
 */
#include "image/c32bppDIB.h"

#include <gtest/gtest.h>

#include "image/cGDIPlus.h"
#include "platform/draw/gdiplus_session.h"

namespace {

TEST(Surface, NewSurfaceIsEmpty) {
  c32bppDIB s;
  EXPECT_EQ(s.Width(), 0);
  EXPECT_EQ(s.Height(), 0);
  EXPECT_EQ(s.Handle(), nullptr);
  EXPECT_EQ(s.BitsPointer(), nullptr);
  EXPECT_EQ(s.ImageType(), ImageTypes::None);
  EXPECT_FALSE(s.Alpha());
  EXPECT_TRUE(s.isGDIplusEnabled());
  EXPECT_TRUE(s.HighQualityInterpolation());
  EXPECT_TRUE(s.isAlphaBlendFriendly());
  EXPECT_TRUE(s.isZlibEnabled());
}

TEST(Surface, ConstructionProbePairsItsStartup) {
  const int before = gdiplus::ActiveSessions();
  { c32bppDIB s; }
  EXPECT_EQ(gdiplus::ActiveSessions(), before);
  gdiplus::SetAvailable(false);
  {
    c32bppDIB s;
    EXPECT_FALSE(s.isGDIplusEnabled());
    EXPECT_FALSE(s.HighQualityInterpolation());
    s.SetKeepGDIplusActive(true);
    // With GDI+ unavailable, asking to keep it active is ignored.
    EXPECT_FALSE(s.KeepGDIplusActive());
  }
  gdiplus::SetAvailable(true);
}

TEST(Surface, InitializeDIBSizesAndFailures) {
  c32bppDIB s;
  // The test expects a negative height to give a positive Height and a bottom-up bitmap, with a
  // stride of 10 x 4 = 40 bytes.
  ASSERT_TRUE(s.InitializeDIB(10, -5));
  EXPECT_EQ(s.Width(), 10);
  EXPECT_EQ(s.Height(), 5);
  EXPECT_EQ(s.scanWidth(), 40);
  EXPECT_EQ(s.ImageType(), ImageTypes::Blank);
  EXPECT_TRUE(s.Alpha());
  EXPECT_TRUE(s.Handle()->bottomUp);
  // All 10 x 5 x 4 = 200 bytes start at zero, which gives a transparent blank picture.
  for (int i = 0; i < 10 * 5 * 4; ++i) ASSERT_EQ(s.BitsPointer()[i], 0);
  // Row y from the top sits at (Height - y - 1) x stride.
  EXPECT_EQ(s.RowTop(0), s.BitsPointer() + 4 * 40);

  struct Bad {
    int32_t w, h;
  };
  // Covers a negative width, a zero height, a zero width, a size whose 2^20 x 2^20 x 4 bytes
  // cannot be allocated, and sizes at INT32_MAX.
  for (Bad b : {Bad{-1, 5}, Bad{5, 0}, Bad{0, 5}, Bad{1 << 20, 1 << 20}, Bad{INT32_MAX, INT32_MAX}}) {
    // The surface is rebuilt at 4 x 4 before each bad size, so a failure must also throw away the
    // picture that was already there.
    ASSERT_TRUE(s.InitializeDIB(4, 4));
    EXPECT_FALSE(s.InitializeDIB(b.w, b.h)) << b.w << "x" << b.h;
    EXPECT_EQ(s.Handle(), nullptr);
    EXPECT_EQ(s.Width(), 0);
    EXPECT_EQ(s.ImageType(), ImageTypes::None);
  }
}

TEST(Surface, EraseAndDestroyKeepSettings) {
  c32bppDIB s;
  s.SetTag(std::string("kept"));
  s.SetgdiToken(77);
  s.SetManageOwnDC(true);
  // DestroyDIB on a surface with no bitmap must not reset the tag, token or DC setting.
  s.DestroyDIB();  // on an empty surface: nothing visible changes
  EXPECT_TRUE(s.ManageOwnDC());
  EXPECT_EQ(s.gdiToken(), 77u);
  ASSERT_TRUE(s.InitializeDIB(2, 2));
  EXPECT_NE(s.OwnDC(), nullptr);  // created by InitializeDIB for ManageOwnDC
  s.BitsPointer()[5] = 9;
  s.SetImageType(ImageTypes::PNG);
  s.SetAlpha(false);
  // Besides zeroing the bits, erasing sets the type back to Blank and alpha back on.
  s.EraseDIB();
  EXPECT_EQ(s.BitsPointer()[5], 0);
  EXPECT_EQ(s.ImageType(), ImageTypes::Blank);
  EXPECT_TRUE(s.Alpha());
  s.SetOriginalFormat(std::vector<uint8_t>{1, 2, 3});
  // Destroying clears the stored original bytes and frees the surface's own DC, but ManageOwnDC
  // stays on for the next InitializeDIB.
  s.DestroyDIB();
  EXPECT_TRUE(s.OriginalFormat().empty());
  EXPECT_EQ(std::any_cast<std::string>(s.Tag()), "kept");
  EXPECT_EQ(s.OwnDC(), nullptr);
  EXPECT_TRUE(s.ManageOwnDC());
}

TEST(Surface, LoadDIBinDCSelectsOnceAndReleases) {
  c32bppDIB s;
  EXPECT_EQ(s.LoadDIBinDC(true), nullptr);  // empty
  // The baseline is taken after the call on the empty surface, so the count below covers only DCs
  // this surface creates.
  const size_t dcs = gdi::LiveDCCount();
  ASSERT_TRUE(s.InitializeDIB(3, 3));
  gdi::HDC dc = s.LoadDIBinDC(true);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(gdi::GetCurrentBitmap(dc), s.Handle());
  gdi::HBITMAP prev = s.PrevBitmap();
  // A second select returns the same DC and leaves the saved previous bitmap alone, so the bitmap
  // is selected only once.
  EXPECT_EQ(s.LoadDIBinDC(true), dc);
  EXPECT_EQ(s.PrevBitmap(), prev);
  EXPECT_EQ(s.LoadDIBinDC(false), nullptr);
  EXPECT_EQ(s.OwnDC(), nullptr);
  EXPECT_EQ(gdi::LiveDCCount(), dcs);
  gdi::HDC again = s.LoadDIBinDC(true);
  EXPECT_NE(again, nullptr);
  // With ManageOwnDC the DC survives deselection.
  s.SetManageOwnDC(true);
  s.LoadDIBinDC(false);
  EXPECT_NE(s.OwnDC(), nullptr);
  EXPECT_NE(gdi::GetCurrentBitmap(s.OwnDC()), s.Handle());
  s.SetManageOwnDC(false);
  EXPECT_EQ(s.OwnDC(), nullptr);
  // Turning ManageOwnDC off frees the kept DC, which brings the count back to the baseline.
  EXPECT_EQ(gdi::LiveDCCount(), dcs);
}

TEST(Surface, ManageOwnDCOnEmptySurfaceWaitsForInitialize) {
  c32bppDIB s;
  s.SetManageOwnDC(true);
  EXPECT_EQ(s.OwnDC(), nullptr);
  ASSERT_TRUE(s.InitializeDIB(1, 1));
  EXPECT_NE(s.OwnDC(), nullptr);
}

TEST(Surface, SwapExchangesPicturesOnly) {
  c32bppDIB a, b;
  ASSERT_TRUE(a.InitializeDIB(10, 5));
  ASSERT_TRUE(b.InitializeDIB(3, 7));
  a.BitsPointer()[0] = 1;
  b.BitsPointer()[0] = 2;
  a.SetImageType(ImageTypes::GIF);
  b.SetAlpha(false);
  b.SetOriginalFormat(std::vector<uint8_t>{7});
  a.SetTag(1);
  gdi::HDC dcA = a.LoadDIBinDC(true);
  a.SwapDIBs(&b);
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.Height(), 7);
  EXPECT_EQ(b.Width(), 10);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(a.BitsPointer()[0], 2);
  EXPECT_EQ(b.BitsPointer()[0], 1);
  EXPECT_EQ(b.ImageType(), ImageTypes::GIF);
  EXPECT_FALSE(a.Alpha());
  EXPECT_TRUE(b.Alpha());
  EXPECT_EQ(a.OriginalFormat(), std::vector<uint8_t>{7});
  // The tag belongs to the surface and is not part of the swap.
  EXPECT_EQ(std::any_cast<int>(a.Tag()), 1);
  // The surface that had its bitmap selected has the new one selected, in the same DC.
  EXPECT_EQ(a.LoadDIBinDC(true), dcA);
  EXPECT_EQ(gdi::GetCurrentBitmap(dcA), a.Handle());
  a.SwapDIBs(nullptr);  // nothing
  EXPECT_EQ(a.Width(), 3);
}

// The setters only take effect when the surface's OS flags allow them.
TEST(Surface, FlagLets) {
  c32bppDIB s;
  s.SetisAlphaBlendFriendly(false);
  EXPECT_FALSE(s.isAlphaBlendFriendly());
  s.SetisAlphaBlendFriendly(true);
  EXPECT_TRUE(s.isAlphaBlendFriendly());
  // Without a version bit the let is ignored.
  s.SetOSFlagsForTesting(OSFlagBits::GDIplus);
  s.SetisAlphaBlendFriendly(true);
  EXPECT_FALSE(s.isAlphaBlendFriendly());
  // "GDI+ must not be used" blocks the probe.
  s.SetOSFlagsForTesting(OSFlagBits::NoGDIplus);
  s.SetisGDIplusEnabled(true);
  EXPECT_FALSE(s.isGDIplusEnabled());
}

TEST(Bridge, SessionsPairUp) {
  const int before = gdiplus::ActiveSessions();
  {
    cGDIPlus bridge;
    uint32_t token = 0;
    // Passing true starts a session and returns a token that is not zero.
    EXPECT_TRUE(bridge.isGDIplusOk(&token, true));
    EXPECT_NE(token, 0u);
    EXPECT_EQ(gdiplus::ActiveSessions(), before + 1);
    // Called with the token and true, this closes the session that isGDIplusOk opened.
    EXPECT_TRUE(bridge.StartOrStopSession(token, true));
    EXPECT_EQ(gdiplus::ActiveSessions(), before);
    uint32_t probe = 0;
    // With false, the probe reports success without leaving a session open.
    EXPECT_TRUE(bridge.isGDIplusOk(&probe, false));
    EXPECT_EQ(gdiplus::ActiveSessions(), before);
  }
  EXPECT_EQ(gdiplus::ActiveSessions(), before);
}

}  // namespace
