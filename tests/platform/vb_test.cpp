/*
 * Tests the vb number helpers. Whole-number conversions round halves to even. Values out of range
 * are reported: TryToInt32 returns false and leaves its target alone, while CLng and CByte throw
 * vb::Error. IDiv and Mod truncate toward zero. The narrow stores either keep the low bits or
 * clamp. Val reads a leading number, while TryParseNumber needs the whole text to be one. No test
 * depends on another.
 */
#include "platform/base/vb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4, and negatives mirror this.
TEST(VbRounding, HalvesGoToEven) {
  struct Case {
    double in;
    int32_t out;
  };
  const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},      {3.5, 4},   {-0.5, 0}, {-1.5, -2},
                        {-2.5, -2}, {76.5, 76}, {77.5, 78},    {2.4999, 2}, {2.5001, 3},
                        {0.30 * 255, 76} /* 76.5 exactly in double */};
  for (const Case& c : cases) {
    EXPECT_EQ(vb::CLng(c.in), c.out) << c.in;
    int32_t v = 0;
    // Each case is also checked through TryToInt32, so both entry points must round the same way.
    EXPECT_TRUE(vb::TryToInt32(c.in, v));
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(VbRounding, SingleFactorsRoundOnceThenMultiplyInDouble) {
  // 1.1 held in single precision is slightly above 1.1: 15 x 1.1f = 16.5000002 -> 17.
  EXPECT_EQ(vb::CLng(15.0 * static_cast<double>(vb::Sng(1.1))), 17);
  // Multiplied in double from the double 1.1 the product is exactly 16.5, giving 16.
  EXPECT_EQ(vb::CLng(15.0 * 1.1), 16);
}

TEST(VbConversions, FailuresAreReportedNotUndefined) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 2147483647.5, -2147483648.6, 1e20};
  for (double x : bad) {
    int32_t v = 7;
    EXPECT_FALSE(vb::TryToInt32(x, v)) << x;
    EXPECT_EQ(v, 7);
    EXPECT_THROW(vb::CLng(x), vb::Error);
  }
  int32_t v = 0;
  // 2147483647.4 rounds down to exactly INT32_MAX, so this is the last value accepted.
  EXPECT_TRUE(vb::TryToInt32(2147483647.4, v));
  EXPECT_EQ(v, 2147483647);
  EXPECT_TRUE(vb::TryToInt32(-2147483648.4, v));
  EXPECT_EQ(v, std::numeric_limits<int32_t>::min());

  uint8_t b = 0;
  EXPECT_TRUE(vb::TryToByte(255.4, b));
  EXPECT_EQ(b, 255);
  EXPECT_FALSE(vb::TryToByte(255.5, b));  // 255.5 rounds to 256
  EXPECT_TRUE(vb::TryToByte(-0.5, b));    // -0.5 rounds to 0
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(vb::TryToByte(-0.6, b));
  int16_t s = 0;
  // 32766.5 rounds to even 32766, while 32767.5 rounds to 32768, one past int16.
  EXPECT_TRUE(vb::TryToInt16(32767.5 - 1.0, s));
  EXPECT_EQ(s, 32766);
  EXPECT_FALSE(vb::TryToInt16(32767.5, s));
  try {
    vb::CByte(300);
    FAIL();
  } catch (const vb::Error& e) {
    // The error carries number 6 for CByte(300).
    EXPECT_EQ(e.number(), 6);
  }
}

TEST(VbIntegerDivision, TruncatesTowardZero) {
  struct Case {
    int64_t a, b, q, m;
  };
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {-3, 2, -1, -1}, {0, 5, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(vb::IDiv(c.a, c.b), c.q) << c.a << "\\" << c.b;
    EXPECT_EQ(vb::Mod(c.a, c.b), c.m) << c.a << " mod " << c.b;
  }
  // Unlike Mod, which would give -1 for -7 mod 3, PositiveMod gives 2.
  EXPECT_EQ(vb::PositiveMod(-7, 3), 2);
  // The quotient of INT64_MIN by -1 does not fit, and the expected result wraps back to INT64_MIN,
  // with no throw.
  EXPECT_EQ(vb::IDiv(std::numeric_limits<int64_t>::min(), -1), std::numeric_limits<int64_t>::min());
  EXPECT_THROW(vb::IDiv(1, 0), vb::Error);
  EXPECT_THROW(vb::Mod(1, 0), vb::Error);
  // Real operands are rounded half to even first: 5.5 \ 2 = 6 \ 2, 4.5 \ 2 = 4 \ 2.
  EXPECT_EQ(vb::IDivReal(5.5, 2), 3);
  EXPECT_EQ(vb::IDivReal(4.5, 2), 2);
  EXPECT_EQ(vb::IDivReal(7, 2.5), 3);  // 2.5 rounds to 2
}

TEST(VbNarrowStores, KeepLowBits) {
  EXPECT_EQ(vb::LowByte(256), 0);
  EXPECT_EQ(vb::LowByte(-1), 255);
  // Only the low bits are kept: 300 - 256 is 44, 65537 leaves 1, and the low 32 bits of
  // 0x1FFFFFFFF are all ones, which is -1.
  EXPECT_EQ(vb::LowByte(300), 44);
  EXPECT_EQ(vb::LowInt16(32768), -32768);
  EXPECT_EQ(vb::LowInt16(65537), 1);
  EXPECT_EQ(vb::LowInt32(0x1FFFFFFFFLL), -1);
  // The clamp variant limits to 0..255 instead of wrapping.
  EXPECT_EQ(vb::ClampByte(-5), 0);
  EXPECT_EQ(vb::ClampByte(300), 255);
}

// Val skips leading spaces and tabs, takes one sign, digits and one point, then stops at anything
// else. So "1.2.3" gives 1.2, "15%x10%" gives 15, and "- 3" gives 0, since the space after the
// sign ends the number.
TEST(VbVal, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"35", 35},      {"-10", -10},   {"12.5", 12.5}, {"abc", 0},     {"", 0},
                        {"  42px", 42},  {"\t7", 7},     {"+3", 3},      {"1.2.3", 1.2}, {"-", 0},
                        {".5", 0.5},     {"5.", 5},      {"15%x10%", 15}, {"- 3", 0},    {"3 4", 3}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(vb::Val(c.text), c.value) << c.text;
}

// Surrounding spaces are allowed, but trailing letters, empty text, "nan" and hex are refused.
TEST(VbParse, WholeTextMustBeANumber) {
  double v = 0;
  EXPECT_TRUE(vb::TryParseNumber(" 128 ", v));
  EXPECT_EQ(v, 128);
  EXPECT_TRUE(vb::TryParseNumber("-2.5", v));
  EXPECT_EQ(v, -2.5);
  EXPECT_FALSE(vb::TryParseNumber("12a", v));
  EXPECT_FALSE(vb::TryParseNumber("", v));
  EXPECT_FALSE(vb::TryParseNumber("nan", v));
  EXPECT_FALSE(vb::TryParseNumber("0x10", v));
}

}  // namespace
