/*
 * Checks how ctlListbox handles its properties: the colour palettes that SetStyle applies, which
 * setters record a changed property or repaint, and side effects on the border, the open editor
 * and the font. The table tests seed marker colours before SetStyle, so any value a style leaves
 * alone shows up. The bag tests compare constructor defaults with the defaults ReadProperties uses
 * for an empty bag. They also check that a write, read and write cycle reproduces the same keys in
 * the same order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listbox_fixture.h"

namespace {

using listcontrol::ctlListbox;
using listtest::Listbox;

TEST(ListboxProperties, StylePalettesTable) {
  struct Case {
    int32_t style;
    uint32_t fore, foreSel, item, pressed, seg, bar, effect;
    // `grid` is the expected ShowGridLine after SetStyle; the loop first sets the opposite, so a
    // row passes only if its palette writes the switch.
    bool grid;
  };
  // Start from colours no palette uses, so a kept value shows.
  constexpr uint32_t kMark = 0x123456;
  // kMark in the style 5 row means style 5 keeps both item colours while still setting the text
  // colours.
  const std::vector<Case> cases = {
      {0, 0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0, 0x400000, 0xFF0000, 0x000000, true},
      {1, 0x000000, 0xFF0000, 0xDAE2E2, 0xDAE2E2, 0x808080, 0xFF0000, 0xFFFFFF, true},
      {2, 0x000000, 0xFF0000, 0xCEE4EC, 0xCEE4EC, 0x808080, 0xFF0000, 0xFFFFFF, true},
      {3, 0x000000, 0xFF0000, 0xBDABAC, 0xBDABAC, 0x808080, 0xFF0000, 0xFFFFFF, true},
      {5, 0xFFFFFF, 0xFF0000, kMark, kMark, 0x808080, 0xFF0000, 0xFFFFFF, true},
      {6, 0x000000, 0x000000, 0xD9C192, 0xCD954E, 0xFF0000, 0x404040, 0xFFFFFF, true},
      {7, 0x000000, 0x000000, 0xC5BBB4, 0x3E97FD, 0x0080FF, 0x404040, 0xFFFFFF, true},
      {10, 0x000000, 0x000000, 0xFFFFFF, 0xBF5F39, 0xB65834, 0xFF0000, 0xFFFFFF, false},
      {11, 0xFFFFFF, 0xFF0000, 0x000000, 0x372013, 0x808080, 0xFF0000, 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    ctlListbox l;
    l.SetItemColor(kMark);
    l.SetItemColorPressed(kMark);
    l.SetBackColor(kMark);
    l.SetBorderColor(kMark);
    l.SetGridLineColor(kMark);
    l.SetProgressBarPointColor(kMark);
    l.SetShowGridLine(!c.grid);
    l.SetStyle(c.style);
    EXPECT_EQ(l.ForeColor(), c.fore) << c.style;
    EXPECT_EQ(l.ForeColorSelected(), c.foreSel) << c.style;
    EXPECT_EQ(l.ItemColor(), c.item) << c.style;
    EXPECT_EQ(l.ItemColorPressed(), c.pressed) << c.style;
    EXPECT_EQ(l.SegmentationLineColor(), c.seg) << c.style;
    EXPECT_EQ(l.ProgressBarColor(), c.bar) << c.style;
    EXPECT_EQ(l.TextEffectColor(), c.effect) << c.style;
    EXPECT_EQ(l.ShowGridLine(), c.grid) << c.style;
    // Every listed style forces BackColor to white, while border, grid line and progress point
    // colours keep kMark untouched.
    EXPECT_EQ(l.BackColor(), 0xFFFFFFu) << c.style;
    EXPECT_EQ(l.BorderColor(), kMark);
    EXPECT_EQ(l.GridLineColor(), kMark);
    EXPECT_EQ(l.ProgressBarPointColor(), kMark);
  }
  // Styles without a row of their own take the last row, which keeps the
  // grid switch and the two item colours.
  for (int32_t style : {4, 8, 9, -1, 12}) {
    // Running both grid states shows the switch is kept, not reset to one fixed value; -1 and 12
    // lie outside the numbered styles and land on the same row.
    for (bool grid : {false, true}) {
      ctlListbox l;
      l.SetItemColor(kMark);
      l.SetItemColorPressed(kMark);
      l.SetShowGridLine(grid);
      l.SetStyle(style);
      EXPECT_EQ(l.ShowGridLine(), grid) << style;
      EXPECT_EQ(l.ItemColor(), kMark) << style;
      EXPECT_EQ(l.ItemColorPressed(), kMark) << style;
      EXPECT_EQ(l.ForeColorSelected(), 0xFF0000u) << style;
      EXPECT_EQ(l.SegmentationLineColor(), 0xE0E0E0u) << style;
    }
  }
}

TEST(ListboxProperties, NotificationsAndRepaints) {
  Listbox t(200, 200);
  t.list.ClearChangedProperties();
  t.list.SetItemHeight(40);
  t.list.Setpadding(4);
  t.list.SetStyle(3);
  t.list.SetRefresh(true);
  // ItemHeight and Refresh are missing from the expected list, so only Setpadding and SetStyle
  // record a name here, in call order.
  EXPECT_EQ(t.list.ChangedProperties(), (std::vector<std::string>{"Padding", "Style"}));

  t.list.SetRefresh(false);
  // Baseline taken after Refresh is off, so later counts measure only what each setter paints.
  uint64_t paints = t.list.PaintCount();
  t.list.SetItemColor(1);
  t.list.SetItemHeight(20);
  t.list.SetStyle(2);
  EXPECT_EQ(t.list.PaintCount(), paints) << "sets only store while Refresh is off";
  t.list.SetEnabled(true);
  EXPECT_EQ(t.list.PaintCount(), paints + 1) << "Enabled always repaints";
  // Refresh is already off, so the repaint comes from the call itself, not from a change of value.
  t.list.SetRefresh(false);
  EXPECT_EQ(t.list.PaintCount(), paints + 2) << "setting Refresh repaints once, also to off";
}

// Turning the tip on forces ShowBorder true, and turning it off again does not restore the earlier
// false.
TEST(ListboxProperties, ListTipTurnsTheBorderOn) {
  ctlListbox l;
  l.SetShowBorder(false);
  l.SetShowListTip(false);
  EXPECT_FALSE(l.ShowBorder());
  l.SetShowListTip(true);
  EXPECT_TRUE(l.ShowBorder());
  l.SetShowListTip(false);
  EXPECT_TRUE(l.ShowBorder());
}

TEST(ListboxProperties, TransparentHidesTheEditors) {
  Listbox t(300, 300);
  t.list.SetEditable(true);
  t.AddTextRows(3);
  // With the fixture's row height of 30, y 15 lies in row 0, and the click opens the text editor
  // because the list is editable.
  t.Click(100, 15);
  ASSERT_TRUE(t.editors.TextVisible());
  t.list.SetTransparent(35);
  EXPECT_FALSE(t.editors.TextVisible());
  EXPECT_EQ(t.list.Transparent(), 35);
  // 263 is 0x107, so the stored byte is 7.
  t.list.SetTransparent(256 + 7);
  EXPECT_EQ(t.list.Transparent(), 7) << "a byte keeps its low 8 bits";
}

TEST(ListboxProperties, FontReachesTheOpenEditor) {
  Listbox t(300, 300);
  t.list.SetEditable(true);
  t.AddTextRows(3);
  t.Click(100, 15);
  gdi::Font f;
  f.name = "DejaVu Sans";
  f.size = 12;
  t.list.SetFont(f);
  // The editor gets the font through EditorFontOf, so the test compares against that conversion
  // rather than against `f`.
  EXPECT_EQ(t.editors.Text().font, listcontrol::EditorFontOf(f));
  EXPECT_EQ(t.list.Font(), f);
}

TEST(ListboxPropertyBag, ConstructorAndBagDefaultsDiffer) {
  ctlListbox fresh;
  EXPECT_EQ(fresh.ItemHeight(), 25);
  EXPECT_FALSE(fresh.ThumbBlack());
  EXPECT_EQ(fresh.TitleStyle(), 0);
  EXPECT_EQ(fresh.ProgressBarColor(), 0x00FF0000u);
  EXPECT_EQ(fresh.SegmentationLineColor(), 0x00400000u);
  EXPECT_EQ(fresh.ItemColorPressed(), listcontrol::kSysHighlight);
  EXPECT_EQ(fresh.Font().name, "Verdana");

  // An empty bag yields the bag defaults, which differ from the constructor's; with no Font key
  // the ambient font is used.
  const toolkit::PropertyBag empty;
  gdi::Font ambient;
  ambient.name = "Ambient";
  ctlListbox loaded;
  loaded.ReadProperties(empty, ambient);
  EXPECT_EQ(loaded.ItemHeight(), 64);
  EXPECT_TRUE(loaded.ThumbBlack());
  EXPECT_EQ(loaded.TitleStyle(), 1);
  EXPECT_EQ(loaded.ProgressBarColor(), 0x00FFFFFFu);
  EXPECT_EQ(loaded.SegmentationLineColor(), 0u);
  EXPECT_EQ(loaded.ItemColorPressed(), 0u);
  EXPECT_EQ(loaded.Font().name, "Ambient");
}

TEST(ListboxPropertyBag, RoundTripsAndOmitsDefaults) {
  gdi::Font ambient;
  ambient.name = "Ambient";
  gdi::Font trebuchet;
  trebuchet.name = "Trebuchet MS";
  trebuchet.size = 8.25;

  // The settings list of the main window as stored.
  toolkit::PropertyBag stored;
  // These decimals are colour values: 16711680 is 0xFF0000, 4102141 is 0x3E97FD, 4194304 is
  // 0x400000.
  stored.WriteProperty("ItemHeight", int64_t{25});
  stored.WriteProperty("ThumbBlack", false);
  stored.WriteProperty("Font", trebuchet);
  stored.WriteProperty("ForeColor", int64_t{0});
  stored.WriteProperty("ForeColorSelected", int64_t{0});
  stored.WriteProperty("ProgressBarColor", int64_t{16711680});
  stored.WriteProperty("ProgressBarPointColor", int64_t{255});
  stored.WriteProperty("ItemColorPressed", int64_t{4102141});
  stored.WriteProperty("SegmentationLineColor", int64_t{4194304});
  stored.WriteProperty("TitleStyle", int64_t{0});
  stored.WriteProperty("Transparent", int64_t{35});
  stored.WriteProperty("Style", int64_t{7});

  ctlListbox l;
  l.ClearChangedProperties();
  const uint64_t paints = l.PaintCount();
  l.ReadProperties(stored, ambient);
  EXPECT_EQ(l.ItemHeight(), 25);
  EXPECT_EQ(l.Style(), 7);
  EXPECT_EQ(l.ItemColorPressed(), 0x003E97FDu);
  // Style 7's palette would set ItemColor to 0xC5BBB4; reading keeps the constructor's white.
  EXPECT_EQ(l.ItemColor(), 0xFFFFFFu) << "reading applies no palette";
  EXPECT_EQ(l.ForeColorSelected(), 0u);
  EXPECT_EQ(l.Transparent(), 35);
  EXPECT_EQ(l.Font(), trebuchet);
  // Loading from a bag records no changed properties and paints nothing.
  EXPECT_TRUE(l.ChangedProperties().empty());
  EXPECT_EQ(l.PaintCount(), paints);

  toolkit::PropertyBag written;
  l.WriteProperties(written, ambient);
  // A fresh control reads what `l` wrote and writes again; both bags must match key by key, in the
  // same order.
  ctlListbox again;
  again.ReadProperties(written, ambient);
  toolkit::PropertyBag rewritten;
  again.WriteProperties(rewritten, ambient);
  EXPECT_EQ(rewritten.WriteOrder(), written.WriteOrder());
  for (const std::string& key : written.WriteOrder()) {
    EXPECT_TRUE(toolkit::SameValue(written.ReadProperty(key), rewritten.ReadProperty(key))) << key;
  }
  // A value equal to its bag default is not written.
  EXPECT_FALSE(written.Contains("ProgressBarPointColor"));
  EXPECT_FALSE(written.Contains("Padding"));
  EXPECT_TRUE(written.Contains("ItemHeight"));
  ctlListbox tall;
  // 64 equals the bag default for ItemHeight, so it is omitted. The stored 255 for
  // ProgressBarPointColor was omitted above, so 0xFFFFFF differs from its default and is written.
  tall.SetItemHeight(64);
  tall.SetProgressBarPointColor(0xFFFFFF);
  toolkit::PropertyBag t;
  tall.WriteProperties(t, ambient);
  EXPECT_FALSE(t.Contains("ItemHeight"));
  EXPECT_TRUE(t.Contains("ProgressBarPointColor"));
  ctlListbox back;
  back.ReadProperties(t, ambient);
  // The missing ItemHeight key reads back as the bag default of 64.
  EXPECT_EQ(back.ItemHeight(), 64);
  EXPECT_EQ(back.ProgressBarPointColor(), 0xFFFFFFu);
}

}  // namespace
