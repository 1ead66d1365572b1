// The effect entry point: numbers, buffers, repaint, labels, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "effect_fixture.h"
#include "app/interface_texts.h"
#include "platform/base/interface_text.h"
#include "platform/base/random.h"
#include "platform/base/vb.h"

namespace {

using effecttest::At;
using effecttest::Bytes;
using effecttest::MakeBox;
using effecttest::Rgb;

TEST(ApplyEffect, NumbersOutsideTheTableChangeNothingButRepaint) {
  for (int n : {-1, 98, 200, -32768, 32767}) {
    SCOPED_TRACE(n);
    auto box = MakeBox(5, 4, effecttest::PhotoLike);
    const std::vector<uint8_t> before = Bytes(*box);
    const uint64_t refreshes = box->RefreshCount();
    EXPECT_TRUE(modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n)));
    EXPECT_EQ(Bytes(*box), before);
    EXPECT_EQ(box->RefreshCount(), refreshes + 1);
  }
}

TEST(ApplyEffect, EveryEffectKeepsTheFourthBytesAndRepaints) {
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    SCOPED_TRACE(n);
    auto box = MakeBox(9, 7, effecttest::PhotoLike, 0x00);
    // Fourth bytes of every kind, none of which an effect may touch.
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) box->Image()->RowTop(y)[4 * x + 3] = static_cast<uint8_t>(37 * (x + 9 * y));
    }
    const uint64_t refreshes = box->RefreshCount();
    EXPECT_TRUE(modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n)));
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) ASSERT_EQ(box->Image()->RowTop(y)[4 * x + 3], static_cast<uint8_t>(37 * (x + 9 * y)));
    }
    EXPECT_EQ(box->RefreshCount(), refreshes + 1);
    // The buffers are shrunk to 4 x 2 x 2 bytes after the call.
    EXPECT_EQ(modImageEffect::BufferBytes(), 16u);
  }
}

TEST(ApplyEffect, EveryEffectChangesATypicalPicture) {
  // A guard against a row of the table that runs nothing: each effect
  // changes some pixel of a photo-like picture.
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    SCOPED_TRACE(n);
    auto box = MakeBox(16, 12, [](int x, int y) { return effecttest::PhotoLike(4 * x, 3 * y); });
    const std::vector<uint8_t> before = Bytes(*box);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n));
    EXPECT_NE(Bytes(*box), before);
  }
}

TEST(ApplyEffect, TinyPictures) {
  // Effects whose bounds start at column and row 2 or 3 leave a 2 x 2
  // picture alone; the others still change it.
  const std::set<int> bounded = {0, 1, 2, 3, 13, 47, 52, 60, 61, 62, 63, 91, 92};
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) {
    SCOPED_TRACE(n);
    auto box = MakeBox(2, 2, [](int x, int y) { return Rgb{60 * x + 7, 90 * y + 3, 30 * x + 20 * y}; });
    const std::vector<uint8_t> before = Bytes(*box);
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n));
    if (bounded.count(n) != 0) {
      EXPECT_EQ(Bytes(*box), before);
    }
  }
  // A 1 x 1 picture: the embosses and the steps that skip the last column
  // and row keep it; the point operations change it.
  for (int n : {26, 30, 42, 46}) {
    auto box = effecttest::Filled(1, 1, {100, 100, 100});
    modImageEffect::ApplyEffect(*box, static_cast<int16_t>(n));
    EXPECT_EQ(At(*box, 1, 1), (Rgb{100, 100, 100})) << n;
  }
  EXPECT_EQ(effecttest::OnePixel(37, {100, 100, 100}), (Rgb{155, 155, 155}));
}

TEST(ApplyEffect, BoxWithoutPixelsIsLeftAlone) {
  toolkit::PictureBox empty(0, 0);
  EXPECT_TRUE(modImageEffect::ApplyEffect(empty, 37));
  EXPECT_EQ(empty.RefreshCount(), 0u);
}

TEST(ApplyEffect, RunTimeErrorLeavesThePictureAndSkipsTheRepaint) {
  // A failure in the middle of an effect (here the random source raising
  // an error after some draws): nothing is written back, no repaint.
  auto box = MakeBox(6, 5, effecttest::PhotoLike);
  const std::vector<uint8_t> before = Bytes(*box);
  int draws = 0;
  rnd::SetSource([&draws]() -> float {
    if (++draws > 20) throw vb::Error(5, "Invalid procedure call");
    return 0.25f;
  });
  EXPECT_FALSE(modImageEffect::ApplyEffect(*box, 4));
  rnd::SetSource(nullptr);
  EXPECT_EQ(Bytes(*box), before);
  EXPECT_EQ(box->RefreshCount(), 0u);
  EXPECT_EQ(modImageEffect::BufferBytes(), 16u);
  // The module works again afterwards.
  EXPECT_TRUE(modImageEffect::ApplyEffect(*box, 37));
  EXPECT_EQ(At(*box, 1, 1).r, 255 - effecttest::PhotoLike(1, 1).r);
}

TEST(ApplyEffect, ReadsTheBoxAsItIsNow) {
  // Drawing on the box between calls is seen by the next effect.
  auto box = effecttest::Filled(3, 3, {10, 20, 30});
  modImageEffect::ApplyEffect(*box, 37);
  box->PSet(0, 0, gdi::RGB(1, 2, 3));  // pixel coordinates count from 0
  modImageEffect::ApplyEffect(*box, 37);
  EXPECT_EQ(At(*box, 1, 1), (Rgb{254, 253, 252}));
  EXPECT_EQ(At(*box, 2, 2), (Rgb{10, 20, 30}));
}

TEST(PixelBuffers, ReadHoldTheBoxAndWriteGivesWorkBack) {
  auto box = MakeBox(5, 3, effecttest::PhotoLike);
  const std::vector<uint8_t> before = Bytes(*box);
  modImageEffect::ReadBoxPixels(*box);
  ASSERT_EQ(modImageEffect::PictureWidth(), 5);
  ASSERT_EQ(modImageEffect::PictureHeight(), 3);
  ASSERT_EQ(modImageEffect::BufferBytes(), 60u);
  // Top row first, four bytes per pixel, in both buffers.
  EXPECT_EQ(std::vector<uint8_t>(modImageEffect::WorkPixels(), modImageEffect::WorkPixels() + 60), before);
  EXPECT_EQ(std::vector<uint8_t>(modImageEffect::SourcePixels(), modImageEffect::SourcePixels() + 60), before);
  modImageEffect::WorkPixels()[4 * 5 + 2] = 7;  // red of (1, 2)
  modImageEffect::WriteBoxPixels(*box);
  EXPECT_EQ(At(*box, 1, 2).r, 7);
  EXPECT_EQ(At(*box, 2, 2), effecttest::PhotoLike(2, 2));
  EXPECT_EQ(modImageEffect::BufferBytes(), 16u);
}

TEST(PixelBuffers, BlockSizeBelowOneChangesNothing) {
  // A block size of 0 or less has no blocks; the routine returns at once.
  auto box = MakeBox(4, 4, effecttest::PhotoLike);
  const std::vector<uint8_t> before = Bytes(*box);
  modImageEffect::ReadBoxPixels(*box);
  modImageEffect::Pixelate(0);
  modImageEffect::Pixelate(-3);
  modImageEffect::WriteBoxPixels(*box);
  EXPECT_EQ(Bytes(*box), before);
}

TEST(EffectLabels, ComeFromInterfaceText300) {
  app::InstallBuiltInTexts();
  const char* expected[modImageEffect::kEffectCount] = {
      "平滑", "锐化", "模糊", "更模糊", "增加噪点", "增加更多噪点", "水族馆", "液化", "BGR色彩交替", "BRG色彩交替",
      "GBR色彩交替", "GRB色彩交替", "RBG色彩交替", "水下效果", "褐色", "深褐色", "黑加白 1", "黑加白 2", "黑加白 3",
      "黑加白 - 木炭笔", "黑加白 - Floyd Steinberg 1", "黑加白 - Floyd Steinberg 2", "黑加白 - Floyd Steinberg 3",
      "黑加白 - Floyd Steinberg 4", "黑加白 - Floyd Steinberg 5", "黑加白 - OrderedDither", "减少颜色", "减少颜色 蓝",
      "减少颜色 绿", "减少颜色 红", "增加颜色", "增加颜色 蓝", "增加颜色 绿", "增加颜色 红", "去除蓝色通道",
      "去除绿色通道", "去除红色通道", "反转颜色", "反转蓝色", "反转绿色", "反转红色", "灰度化", "浮雕效果",
      "浮雕效果 红", "浮雕效果 绿", "浮雕效果 蓝", "雕刻效果", "更深雕刻效果", "弥漫 1", "弥漫 2", "弥漫 3", "弥漫 4",
      "版画", "象素化 1", "象素化 2", "象素化 3", "象素化 4", "迷雾", "更多迷雾", "腐蚀", "边缘增强 1", "边缘增强 2",
      "边缘增强 3", "轮廓连接", "结冰 1", "结冰 2", "暗月", "黄色", "腐朽", "虚幻", "紫雨", "幽灵", "火焰", "斑点",
      "复古", "湿纸", "柔化红", "柔化绿", "柔化桔", "柔化黄", "柔化紫", "强化红", "强化绿", "强化蓝", "强化黄", "亮",
      "更亮", "暗", "更暗", "提高对比", "降低对比", "虚化", "墨化", "自动色阶", "StuckiBW 10", "BurkeBW 10",
      "伽玛校正+", "伽玛校正-"};
  for (int n = 0; n < modImageEffect::kEffectCount; ++n) EXPECT_EQ(modImageEffect::EffectLabel(n), expected[n]) << n;
  EXPECT_EQ(modImageEffect::EffectLabel(98), "");
  EXPECT_EQ(modImageEffect::EffectLabel(-1), "");
  // The choice list is text 300: text 249 first; position n selects effect n - 1.
  const std::string list = uitext::InterfaceText(300);
  EXPECT_EQ(std::count(list.begin(), list.end(), '|'), 98);
  EXPECT_EQ(list.substr(0, list.find('|')), "无");
  // Other texts replace the built-in ones.
  uitext::InstallProvider([](int n) { return n == 300 ? std::string("None|A|B") : std::string(); });
  EXPECT_EQ(modImageEffect::EffectLabel(1), "B");
  EXPECT_EQ(modImageEffect::EffectLabel(2), "");
  // Without texts every label is empty.
  uitext::InstallProvider(nullptr);
  EXPECT_EQ(modImageEffect::EffectLabel(0), "");
  app::InstallBuiltInTexts();
}

}  // namespace
