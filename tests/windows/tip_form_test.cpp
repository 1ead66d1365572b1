// The notes window without a display: its design geometry, what its load
// sets on the list and the buttons, the list's picture after the load, clicks
// on the rows, and what closing writes into the main window's list.
#include <gtest/gtest.h>

#include <vector>

#include "app/interface_texts.h"
#include "platform/draw/gdi.h"
#include "platform/ports/child_editors.h"
#include "windows/frmTip.h"

namespace {

using windows::PixelRect;
using windows::TipForm;
using windows::ToPixels;

class TipFormTest : public ::testing::Test {
 protected:
  void SetUp() override { app::InstallBuiltInTexts(); }
  void TearDown() override { app::InstallBuiltInTexts(); }
};

bool Inside(const PixelRect& inner, const PixelRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Left + inner.Width <= outer.Left + outer.Width &&
         inner.Top + inner.Height <= outer.Top + outer.Height;
}

bool Overlap(const PixelRect& a, const PixelRect& b) {
  return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height && b.Top < a.Top + a.Height;
}

std::vector<uint8_t> Picture(const toolkit::PictureBox& box) {
  const gdi::HBITMAP bmp = box.Image();
  return std::vector<uint8_t>(bmp->bits, bmp->bits + bmp->ByteSize());
}

// The design in pixels: every control lies in the client area (the link
// buttons in the list, below its five rows of 50 pixels), and none covers
// another.
TEST_F(TipFormTest, DesignInPixels) {
  const PixelRect client = ToPixels(windows::kTipClient);
  EXPECT_EQ(client, (PixelRect{0, 0, windows::kTipWidth, windows::kTipHeight}));
  EXPECT_EQ(client, (PixelRect{0, 0, 583, 416}));
  const PixelRect list = ToPixels(windows::kTipListbox1);
  EXPECT_EQ(list, (PixelRect{8, 8, 567, 361}));
  const PixelRect listArea{0, 0, list.Width, list.Height};
  std::vector<PixelRect> links;
  for (const windows::TwipRect& r : windows::kTipButton2) links.push_back(ToPixels(r));
  EXPECT_EQ(links[0], (PixelRect{8, 260, 551, 26}));
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_TRUE(Inside(links[i], listArea)) << i;
    EXPECT_GE(links[i].Top, 5 * 50) << "button " << i << " covers a row";
    if (i > 0) {
      EXPECT_FALSE(Overlap(links[i - 1], links[i])) << i;
    }
  }
  const PixelRect check = ToPixels(windows::kTipCheck1);
  const PixelRect ok = ToPixels(windows::kTipButton1);
  EXPECT_EQ(ok, (PixelRect{438, 379, 115, 26}));
  for (const PixelRect& r : {list, check, ok}) EXPECT_TRUE(Inside(r, client));
  EXPECT_FALSE(Overlap(check, ok));
  EXPECT_FALSE(Overlap(list, check));
  EXPECT_FALSE(Overlap(list, ok));
}

// The controls carry their design values before the load; the load gives
// the captions, the list's look and its five rows.
TEST_F(TipFormTest, LoadFillsCaptionsListAndButtons) {
  TipForm form;
  // Stored values that differ from a new list's: a wrong key would leave the
  // stored default (thumbnail title column, black pressed colour, 64-pixel
  // rows).
  EXPECT_EQ(form.Listbox1.ItemHeight(), 25);
  EXPECT_EQ(form.Listbox1.TitleStyle(), 0);
  EXPECT_FALSE(form.Listbox1.ThumbBlack());
  EXPECT_FALSE(form.Listbox1.ShowGridLine());
  EXPECT_EQ(form.Listbox1.ItemColorPressed(), 0x80C0FFu);
  EXPECT_EQ(form.Listbox1.SegmentationLineColor(), 0x400000u);
  EXPECT_EQ(form.Listbox1.ProgressBarColor(), 0xFF0000u);
  EXPECT_EQ(form.Listbox1.Font().name, "Trebuchet MS");
  for (const controls::ctlButton* b : {&form.Button2[0], &form.Button2[1], &form.Button2[2], &form.Button1}) {
    EXPECT_EQ(b->Style(), 10);
    EXPECT_FALSE(b->ShowCorner());
    EXPECT_EQ(b->BackColorPressed(), 0x80C0FFu);
    EXPECT_EQ(b->BackColorHover(), 0xC0E0FFu);
    EXPECT_EQ(b->BorderColorHover(), 0x0080FFu);
    EXPECT_EQ(b->Caption(), "");
  }

  form.Load();
  EXPECT_EQ(form.Caption, "新的版本设置被激活");
  EXPECT_EQ(form.Check1Caption, app::InterfaceText(109));
  EXPECT_FALSE(form.Check1Value);
  EXPECT_EQ(form.Button1.Caption(), "确定");
  EXPECT_EQ(form.Button2[1].Caption(), "访问软件主页获得更多信息");
  EXPECT_EQ(form.Button2[2].Caption(), "发送电子邮件联系作者以提交建议、意见或捐助");
  EXPECT_EQ(form.Button2[0].Caption(), app::InterfaceText(110));
  EXPECT_FALSE(form.Button2[0].Caption().empty());
  EXPECT_EQ(form.Listbox1.ListCount(), 5);
  EXPECT_EQ(form.Listbox1.ListIndex(), 0);
  EXPECT_TRUE(form.Listbox1.Refresh());
  EXPECT_FALSE(form.Listbox1.ShowHighlight());
  EXPECT_FALSE(form.Listbox1.Editable());
  EXPECT_EQ(form.Listbox1.TitleStyle(), 0);
  EXPECT_EQ(form.Listbox1.TitleWidth(), 64);
  EXPECT_EQ(form.Listbox1.ItemHeight(), 50);
  EXPECT_EQ(form.Listbox1.Row(0)->Title, app::InterfaceText(114));
  EXPECT_EQ(form.Listbox1.Row(4)->Text, "独特功能");
}

// The rows go in with the repaint switch off: the load paints the list only
// when the switch is set (off, then on), never once per row, and the picture
// shows the header band and no highlight on the selected header.
TEST_F(TipFormTest, LoadPaintsOnlyWithTheSwitch) {
  TipForm form;
  form.Listbox1.OnResize(567, 361);
  const uint64_t before = form.Listbox1.PaintCount();
  form.Load();
  EXPECT_EQ(form.Listbox1.PaintCount() - before, 2u);
  const gdi::HDC dc = form.Listbox1.Surface().hDC();
  EXPECT_EQ(gdi::GetPixel(dc, 20, 25), gdi::RGB(255, 192, 128));  // the header band
  EXPECT_EQ(gdi::GetPixel(dc, 300, 340), gdi::RGB(255, 255, 255));  // below the rows
}

// Clicks and double clicks on the rows open no editor, raise no change and
// leave the picture as it was.
TEST_F(TipFormTest, RowClicksChangeNothing) {
  TipForm form;
  ports::HeadlessChildEditors editors;
  form.Listbox1.SetEditors(&editors);
  form.Listbox1.OnResize(567, 361);
  form.Load();
  int changes = 0;
  form.Listbox1.ValueChange = [&](int32_t, int32_t) { ++changes; };
  const std::vector<uint8_t> shown = Picture(form.Listbox1.Surface());
  for (const double y : {25.0, 75.0, 125.0, 225.0}) {
    form.Listbox1.OnMouseDown(1, 0, 100, y);
    form.Listbox1.OnMouseUp(1, 0, 100, y);
    form.Listbox1.OnClick();
    form.Listbox1.OnDblClick();
    form.Listbox1.OnMouseUp(1, 0, 100, y);
  }
  form.Listbox1.OnMouseMove(0, 0, 20, 340);  // the pointer leaves the rows
  EXPECT_EQ(editors.ShowCount(), 0u);
  EXPECT_EQ(changes, 0);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(form.Listbox1.Row(i)->Text, app::InterfaceText(113 + 2 * i));
  EXPECT_EQ(Picture(form.Listbox1.Surface()), shown);
}

// Closing writes the box's state as text 104 or 105 of whatever texts are
// installed, through the write that raises no change event.
TEST_F(TipFormTest, UnloadWritesTheChoiceInTheCurrentTexts) {
  struct Case {
    bool custom;
    bool checked;
    const char* written;
  } cases[] = {
      {false, false, "否"},
      {false, true, "是"},
      {true, false, "No thanks"},
      {true, true, "Yes please"},
  };
  for (const Case& c : cases) {
    if (c.custom) {
      app::InterfaceTexts texts = app::CurrentTexts();
      texts.text[104 - 101] = "Yes please";
      texts.text[105 - 101] = "No thanks";
      app::InstallInterfaceTexts(texts);
    } else {
      app::InstallBuiltInTexts();
    }
    TipForm form;
    form.Load();
    form.Check1Value = c.checked;
    listcontrol::ListStore main;
    main.AddItem({.ListKey = "ImageSize", .Text = "240x240"});
    main.AddItem({.ListKey = "DeverovuSaveNow", .Text = "否"});
    int changes = 0;
    main.ValueChange = [&](int32_t, int32_t) { ++changes; };
    form.Unload(main);
    EXPECT_EQ(main.ListFromKey("DeverovuSaveNow"), c.written) << c.custom << c.checked;
    EXPECT_EQ(main.ListFromKey("ImageSize"), "240x240");
    EXPECT_EQ(changes, 0);
  }
}

}  // namespace
