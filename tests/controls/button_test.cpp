/*
 * Tests the button control through a recording host. The model tests drive its mouse, key, focus
 * and activation inputs and check the drawing mode, the raised events and the calls it makes on
 * the host. The painter tests read pixels back from the button's drawing surface. FakeHost only
 * records what it is asked to do. Fixture and Painted both call SetHost and OnResize before
 * ReadProperties, so the paint that follows the load already has a host and a size; until stored
 * properties are read, the button stays busy and does not paint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ctlButton.h"
#include "controls/modColorHelpers.h"
#include "platform/draw/syscolors.h"
#include "platform/toolkit/toolkit_events.h"

namespace {

using controls::ctlButton;
using gdi::RGB;

// Records what the button asks of its window.
struct FakeHost : toolkit::ControlHost {
  // Focus moves requested by the button, as "{TAB}" for forward and "+{TAB}" for backward.
  std::vector<std::string> log;
  int shows = 0;
  // Counts PumpEvents calls; the access key test expects none.
  int pumps = 0;
  bool enabled = true;
  toolkit::WindowRegion region;
  // -1 means WarpPointer was never called.
  int warpX = -1, warpY = -1;
  // -1 means ResizeWindow was never called; the resize test sets it back to -1 so it can detect a
  // later call.
  int resizeW = -1, resizeH = -1;
  // The last access key the button passed on, lowercased as AccessKeyOf returns it.
  std::string keys;
  void ShowPicture() override { ++shows; }
  void SetWindowEnabled(bool on) override { enabled = on; }
  void MoveFocus(bool forward) override { log.push_back(forward ? "{TAB}" : "+{TAB}"); }
  void SetWindowRegion(const toolkit::WindowRegion& r) override { region = r; }
  void WarpPointer(int32_t x, int32_t y) override {
    warpX = x;
    warpY = y;
  }
  void SetAccessKeys(const std::string& k) override { keys = k; }
  void PumpEvents() override { ++pumps; }
  void ResizeWindow(int32_t w, int32_t h) override {
    resizeW = w;
    resizeH = h;
  }
};

// A stored button as the system places them: style 10, square corners.
struct Fixture {
  FakeHost host;
  ctlButton b;
  // Names of raised events in order. KeyDown and FormActivate append their numeric argument,
  // giving entries such as "KeyDown32" or "FormActivate1".
  std::vector<std::string> events;
  std::vector<int> modes;  // drawing mode after each event
  // With load false the bag is never read, so the button stays busy and does not paint.
  explicit Fixture(int w = 60, int h = 24, bool load = true) {
    b.SetHost(&host);
    b.OnResize(w, h);
    // The handlers capture this, so a Fixture must stay in place while its button can raise
    // events.
    b.Click = [this] { events.push_back("Click"); };
    b.DblClick = [this] { events.push_back("DblClick"); };
    b.MouseMove = [this](int16_t&, int16_t&, float&, float&) { events.push_back("MouseMove"); };
    b.KeyDown = [this](int16_t k, int16_t) { events.push_back("KeyDown" + std::to_string(k)); };
    b.FormActivate = [this](int32_t& s) { events.push_back("FormActivate" + std::to_string(s)); };
    if (load) {
      toolkit::PropertyBag bag;
      bag.WriteProperty("Caption", std::string("Go"));
      bag.WriteProperty("Style", int64_t{10});
      bag.WriteProperty("ShowCorner", false);
      bag.WriteProperty("BackColorPressed", int64_t{8438015});
      bag.WriteProperty("BackColorHover", int64_t{12640511});
      bag.WriteProperty("BorderColorHover", int64_t{33023});
      b.ReadProperties(bag);
    }
  }
  // Counts exact matches only, so "KeyDown" alone never matches "KeyDown32".
  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
};

// ----------------------------------------------------------------- model

TEST(ButtonModel, StartsBusyUntilLoaded) {
  ctlButton b;
  // A new button is busy, so the OnResize below paints nothing.
  EXPECT_TRUE(b.Busy());
  b.OnResize(40, 20);
  EXPECT_EQ(b.RedrawCount(), 0u);
  toolkit::PropertyBag bag;
  // An empty bag is enough: missing keys take their read defaults, and the load ends the busy
  // state and paints.
  b.ReadProperties(bag);
  EXPECT_FALSE(b.Busy());
  EXPECT_GT(b.RedrawCount(), 0u);
  EXPECT_EQ(b.DrawingMode(), ctlButton::kNormal);
}

TEST(ButtonModel, PressAndReleaseInsideClicksOnce) {
  Fixture f;
  // Without an active parent the press and release below would not click (see
  // InactiveWindowGatesClickAndMouseMove).
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 10, 10);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kHover);
  f.b.OnMouseDown(1, 0, 10, 10);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kPressed);
  f.b.OnMouseUp(1, 0, 10, 10);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kHover);
  EXPECT_EQ(f.Count("Click"), 1);
  EXPECT_FALSE(f.b.Pressed());
  // The far edges count as inside.
  f.b.OnMouseMove(0, 0, 60, 24);
  EXPECT_TRUE(f.b.Hover());
  // With width 60, x 60 still hits and x 61 misses, so the hit test includes both ends of the
  // range 0..60.
  f.b.OnMouseMove(0, 0, 61, 24);
  EXPECT_FALSE(f.b.Hover());
}

// The pointer stands still over the button while the window changes under
// it (the button's own click switched the view): the change's crossing
// events say the pointer left, and no move says it came back. A press and
// release there is still a click.
TEST(ButtonModel, APressAndReleaseOverItClickWithoutAMoveBefore) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 10, 10);
  f.b.OnMouseLeave();
  ASSERT_FALSE(f.b.Hover());
  // The press itself restores the hover state from its own coordinates, without waiting for a
  // move.
  f.b.OnMouseDown(1, 0, 10, 10);
  EXPECT_TRUE(f.b.Hover());
  f.b.OnMouseUp(1, 0, 10, 10);
  EXPECT_EQ(f.Count("Click"), 1);
  // Released away from it after such a press: no click.
  f.b.OnMouseLeave();
  f.b.OnMouseDown(1, 0, 10, 10);
  // x 100 lies outside the 60-pixel width, so this release does not click.
  f.b.OnMouseUp(1, 0, 100, 10);
  EXPECT_EQ(f.Count("Click"), 1);
}

TEST(ButtonModel, DragOutsideAndReleaseGivesNoClickAndStaysFocused) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 10, 10);
  f.b.OnMouseDown(1, 0, 10, 10);
  // Pressed and dragged out: the face drops to the focused look, because the press gave the button
  // the focus.
  f.b.OnMouseMove(1, 0, 100, 10);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kFocused);
  f.b.OnMouseLeave();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kFocused);
  f.b.OnMouseUp(1, 0, 100, 10);
  EXPECT_EQ(f.Count("Click"), 0);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kFocused);
  EXPECT_TRUE(f.b.HasFocus());
}

TEST(ButtonModel, InactiveWindowGatesClickAndMouseMove) {
  Fixture f;
  // The parent was never activated, so neither MouseMove nor Click is raised.
  f.b.OnMouseMove(0, 0, 10, 10);
  f.b.OnMouseDown(1, 0, 10, 10);
  f.b.OnMouseUp(1, 0, 10, 10);
  EXPECT_EQ(f.Count("Click"), 0);
  EXPECT_EQ(f.Count("MouseMove"), 0);
  // Activation raises FormActivate with 1; deactivation raises it with 0 (see
  // DeactivationCancelsAPendingClick).
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 11, 10);
  EXPECT_EQ(f.Count("MouseMove"), 1);
  EXPECT_EQ(f.Count("FormActivate1"), 1);
}

TEST(ButtonModel, SpaceKeyPressesAndClicksOnRelease) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnGotFocus();
  // Space shows the pressed face and still raises KeyDown, with code 32.
  f.b.OnKeyDown(toolkit::vbKeySpace, 0);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kPressed);
  EXPECT_TRUE(f.b.SpaceDown());
  // While space is held, mouse moves raise no MouseMove event.
  f.b.OnMouseMove(0, 0, 5, 5);
  EXPECT_EQ(f.Count("MouseMove"), 0);
  f.b.OnKeyUp(toolkit::vbKeySpace, 0);
  EXPECT_EQ(f.Count("Click"), 1);
  EXPECT_FALSE(f.b.SpaceDown());
  EXPECT_EQ(f.Count("KeyDown32"), 1);
}

TEST(ButtonModel, SpaceThenMouseDownLetsTheMouseDecide) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnGotFocus();
  f.b.OnMouseMove(0, 0, 5, 5);
  f.b.OnKeyDown(toolkit::vbKeySpace, 0);
  f.b.OnMouseDown(1, 0, 5, 5);
  f.b.OnKeyUp(toolkit::vbKeySpace, 0);  // ignored: the mouse is down
  EXPECT_EQ(f.Count("Click"), 0);
  // The space flag outlives its own key up while the mouse was down; only the focus loss below
  // clears it.
  EXPECT_TRUE(f.b.SpaceDown());
  f.b.OnMouseUp(1, 0, 5, 5);
  EXPECT_EQ(f.Count("Click"), 1);
  // The space flag goes with a focus loss.
  f.b.OnLostFocus();
  EXPECT_FALSE(f.b.SpaceDown());
}

TEST(ButtonModel, KeysEnterArrowsAndRepeat) {
  Fixture f;
  f.b.OnParentActivate(true);
  const int before = f.b.DrawingMode();
  // Each Return key down clicks at once, auto-repeats included, and leaves the face unchanged.
  f.b.OnKeyDown(toolkit::vbKeyReturn, 0);
  f.b.OnKeyDown(toolkit::vbKeyReturn, 0);  // auto-repeat
  EXPECT_EQ(f.Count("Click"), 2);
  EXPECT_EQ(f.b.DrawingMode(), before);
  // Left and Up move the focus backward, Right and Down forward; the shift mask does not reverse
  // Down.
  f.b.OnKeyDown(toolkit::vbKeyLeft, 0);
  f.b.OnKeyDown(toolkit::vbKeyUp, 0);
  f.b.OnKeyDown(toolkit::vbKeyRight, 0);
  f.b.OnKeyDown(toolkit::vbKeyDown, toolkit::kShiftMask);
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"+{TAB}", "+{TAB}", "{TAB}", "{TAB}"}));
  // Only Down is expected here as a KeyDown event, with its code 40.
  EXPECT_EQ(f.Count("KeyDown40"), 1);
}

TEST(ButtonModel, DoubleClickSequenceThroughTheToolkit) {
  // The toolkit turns press, release, press, release into MouseDown,
  // MouseUp, Click, DblClick, MouseUp; the button clicks once and raises
  // DblClick once.
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 5, 5);
  toolkit::ClickSequencer seq;
  // Forwards each sequencer event to the matching button handler, always at (5, 5) inside the
  // button.
  auto feed = [&](const std::vector<toolkit::ClickSequencer::Event>& evs) {
    for (const auto& e : evs) {
      switch (e.kind) {
        case toolkit::ClickSequencer::Kind::MouseDown: f.b.OnMouseDown(e.button, 0, 5, 5); break;
        case toolkit::ClickSequencer::Kind::MouseUp: f.b.OnMouseUp(e.button, 0, 5, 5); break;
        case toolkit::ClickSequencer::Kind::Click: f.b.OnClick(); break;
        case toolkit::ClickSequencer::Kind::DblClick: f.b.OnDblClick(); break;
      }
    }
  };
  // Presses 100 time units apart form a double click in the sequencer.
  feed(seq.Press(1, 1000, 5, 5));
  feed(seq.Release(1, true));
  feed(seq.Press(1, 1100, 5, 5));
  // The second press shows the pressed face again before its release.
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kPressed);
  feed(seq.Release(1, true));
  EXPECT_EQ(f.Count("Click"), 1);
  EXPECT_EQ(f.Count("DblClick"), 1);
  // A right double click is remembered as a right press: no DblClick.
  feed(seq.Press(3 == 3 ? toolkit::kRightButton : 0, 5000, 5, 5));
  feed(seq.Release(toolkit::kRightButton, true));
  // Right-button presses add neither a Click nor a DblClick, so both counts stay at one.
  feed(seq.Press(toolkit::kRightButton, 5100, 5, 5));
  feed(seq.Release(toolkit::kRightButton, true));
  EXPECT_EQ(f.Count("DblClick"), 1);
  EXPECT_EQ(f.Count("Click"), 1);
}

TEST(ButtonModel, DeactivationCancelsAPendingClick) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 5, 5);
  f.b.OnMouseDown(1, 0, 5, 5);
  // Deactivating while pressed drops the press, so the later release clicks nothing.
  f.b.OnParentActivate(false);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
  EXPECT_FALSE(f.b.Pressed());
  f.b.OnMouseUp(1, 0, 5, 5);
  EXPECT_EQ(f.Count("Click"), 0);
  EXPECT_EQ(f.Count("FormActivate0"), 1);
}

TEST(ButtonModel, LeaveAndFocusTransitions) {
  Fixture f;
  f.b.OnParentActivate(true);
  f.b.OnMouseMove(0, 0, 5, 5);
  f.b.OnMouseLeave();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
  // Focus alone shows the focused face; hover outranks it, and losing the focus while hovered
  // keeps the hover face.
  f.b.OnGotFocus();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kFocused);
  f.b.OnMouseMove(0, 0, 5, 5);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kHover);
  f.b.OnLostFocus();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kHover);
  f.b.OnMouseLeave();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
  // The default button shows the focused look without the focus.
  f.b.SetAmbientDisplayAsDefault(true);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kFocused);
  f.b.SetAmbientDisplayAsDefault(false);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
  // An inactive window shows the normal face after a focus loss.
  f.b.OnGotFocus();
  f.b.OnParentActivate(false);
  f.b.OnLostFocus();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
}

TEST(ButtonModel, AccessKeyClicksWithoutPumpingEvents) {
  Fixture f;
  // The access key clicks even though the parent was never activated.
  f.b.OnAccessKeyPress('g');
  EXPECT_EQ(f.Count("Click"), 1);
  EXPECT_EQ(f.host.pumps, 0);
  // Held space: the access key only releases it.
  f.b.OnKeyDown(toolkit::vbKeySpace, 0);
  // With space held, the access key clears the space flag instead of clicking.
  f.b.OnAccessKeyPress('g');
  EXPECT_EQ(f.Count("Click"), 1);
  EXPECT_FALSE(f.b.SpaceDown());
  // A disabled button ignores the access key.
  f.b.SetEnabled(false);
  f.b.OnAccessKeyPress('g');
  EXPECT_EQ(f.Count("Click"), 1);
}

TEST(ButtonModel, AccessKeyOfCaptions) {
  const struct {
    const char* caption;
    const char* key;
  } cases[] = {
      {"&OK", "o"}, {"Save && &Exit", "e"}, {"&&Copy", ""}, {"Copy && &Paste", "p"}, {"&A", ""},
      {"AB &C", "c"}, {"Ab&", ""},          {"Plain", ""},  {"中&文字", "文"},       {"&Ünter", "ü"},
  };
  // In these rows, && is a literal ampersand and never marks a key, a trailing & marks none, and a
  // key can be a multi-byte UTF-8 character, lowercased beyond ASCII.
  for (const auto& c : cases) EXPECT_EQ(ctlButton::AccessKeyOf(c.caption), c.key) << c.caption;
  Fixture f;
  // Setting the caption passes its access key on to the host.
  f.b.SetCaption("&Quit");
  EXPECT_EQ(f.host.keys, "q");
}

TEST(ButtonModel, NewButtonsTakeTheFreeStandardCaptions) {
  std::vector<std::string> placed;
  std::vector<std::unique_ptr<ctlButton>> buttons;
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_unique<ctlButton>();
    b->SetExtenderName("ctlButton" + std::to_string(i + 1));
    // Each new button gets the first standard caption not yet in placed. When all three are taken,
    // the fourth falls back to its extender name.
    b->InitProperties(placed);
    placed.push_back(b->Caption());
    EXPECT_FALSE(b->Busy());
    // A new button starts with hover colour 0xFFFFFF, while reading an empty bag gives 3612691
    // (see the round-trip test).
    EXPECT_EQ(b->BackColorHover(), 0xFFFFFFu);
    buttons.push_back(std::move(b));
  }
  EXPECT_EQ(placed, (std::vector<std::string>{"&OK", "&Cancel", "&Apply", "ctlButton4"}));
}

TEST(ButtonModel, ResizeBelowTheMinimumEnlargesAndKeepsPainting) {
  Fixture f;
  const uint64_t before = f.b.RedrawCount();
  f.b.OnResize(5, 3);  // 75 and 45 twips: both below 100
  // 5 by 3 pixels are enlarged to 7 by 7, the smallest size that reaches 100 twips at the 15 twips
  // per pixel implied by 75 and 45.
  EXPECT_EQ(f.host.resizeW, 7);
  EXPECT_EQ(f.host.resizeH, 7);
  EXPECT_EQ(f.b.ScaleWidth(), 7);
  EXPECT_FALSE(f.b.Busy());
  EXPECT_GT(f.b.RedrawCount(), before);
  // Painting goes on after the correction: each later property change raises the redraw count
  // again.
  f.b.SetBackColor(RGB(1, 2, 3));  // still repaints afterwards
  EXPECT_GT(f.b.RedrawCount(), before + 1);
  // 7 pixels are 105 twips: no correction.
  f.host.resizeW = -1;
  f.b.OnResize(7, 30);
  EXPECT_EQ(f.host.resizeW, -1);
  // Before the stored properties are read it stays busy.
  FakeHost h;
  ctlButton fresh;
  fresh.SetHost(&h);
  fresh.OnResize(3, 3);
  EXPECT_TRUE(fresh.Busy());
  EXPECT_EQ(fresh.RedrawCount(), 0u);
}

TEST(ButtonModel, SnapMouseToTheCentre) {
  // The pointer is warped to the centre of the 27 by 21 button, (13.5, 10.5), with halves rounded
  // to even.
  Fixture f(27, 21);
  f.b.SnapMouseTo();
  EXPECT_EQ(f.host.warpX, 14);  // 13.5 rounds to the even 14
  EXPECT_EQ(f.host.warpY, 10);  // 10.5 rounds to the even 10
}

TEST(ButtonModel, EnabledPropertyDrivesTheWindowAndMode) {
  Fixture f;
  // Disabling reaches the host window and forces the disabled face, which a mouse leave does not
  // change.
  f.b.SetEnabled(false);
  EXPECT_FALSE(f.host.enabled);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kDisabled);
  f.b.OnMouseLeave();
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kDisabled);
  f.b.SetEnabled(true);
  EXPECT_TRUE(f.host.enabled);
  EXPECT_EQ(f.b.DrawingMode(), ctlButton::kNormal);
}

TEST(ButtonModel, StyleLetSetsItsColours) {
  Fixture f;
  // Each style sets its own colour properties: style 11 here, style 10 next. Style 0 resets the
  // pressed colour but leaves the hover border from style 10.
  f.b.SetStyle(11);
  EXPECT_EQ(f.b.BackColor(), 0u);
  EXPECT_EQ(f.b.BackColorHover(), 3612691u);
  EXPECT_EQ(f.b.BorderColorHover(), 0u);
  f.b.SetStyle(10);
  EXPECT_EQ(f.b.BackColorPressed(), 13797226u);
  EXPECT_EQ(f.b.BorderColorHover(), 8795671u);
  f.b.SetStyle(0);
  EXPECT_EQ(f.b.BackColorPressed(), 0xFFFFFFu);
  EXPECT_EQ(f.b.BorderColorHover(), 8795671u);  // kept
  f.b.SetBackColor(5);
  // Style 4 leaves a BackColor set by hand unchanged, and the Style change is recorded after any
  // colour changes it makes.
  f.b.SetStyle(4);
  EXPECT_EQ(f.b.BackColor(), 5u);
  EXPECT_EQ(f.b.ChangedProperties().back(), "Style");
}

TEST(ButtonModel, PropertyBagRoundTripWithoutTheLets) {
  Fixture f;
  // Transparent keeps only the low byte: 256 becomes 0, and 291 becomes 35.
  f.b.SetTransparent(256);
  EXPECT_EQ(f.b.Transparent(), 0);
  f.b.SetTransparent(35 + 256);
  f.b.SetIconSize(70000);  // kept as 16 bits
  EXPECT_EQ(f.b.IconSize(), static_cast<int16_t>(70000 & 0xFFFF));
  f.b.SetIconSize(32);
  f.b.SetFont(gdi::Font{"Trebuchet MS", 8.25});
  toolkit::PropertyBag bag;
  f.b.WriteProperties(bag);
  // Values equal to their defaults are not written; Font and Icon are written even so.
  EXPECT_FALSE(bag.Contains("ShowFocus"));  // equal to its default
  EXPECT_FALSE(bag.Contains("Enabled"));
  EXPECT_TRUE(bag.Contains("Font"));  // always stored
  EXPECT_TRUE(bag.Contains("Icon"));
  EXPECT_EQ(bag.ReadLong("Transparent", -1), 35);
  FakeHost h;
  ctlButton copy;
  copy.SetHost(&h);
  copy.OnResize(60, 24);
  // Reading properties sets Style directly, so the stored colours are not replaced by style 10's
  // colours.
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.Caption(), "Go");
  EXPECT_EQ(copy.Style(), 10);
  EXPECT_EQ(copy.BackColorHover(), 12640511u);  // not overwritten by Style 10's colours
  EXPECT_EQ(copy.BorderColorHover(), 33023u);
  EXPECT_EQ(copy.BackColorPressed(), 8438015u);
  EXPECT_EQ(copy.Transparent(), 35);
  EXPECT_EQ(copy.IconSize(), 32);
  EXPECT_EQ(copy.Font(), (gdi::Font{"Trebuchet MS", 8.25}));
  EXPECT_FALSE(copy.ShowCorner());
  // Missing keys read their read defaults, also where a new button differs.
  toolkit::PropertyBag empty;
  ctlButton plain;
  // Missing keys take the read defaults, which differ from a new button's: pressed colour 0, hover
  // colour 3612691, caption "&OK".
  plain.ReadProperties(empty);
  EXPECT_EQ(plain.BackColorPressed(), 0u);
  EXPECT_EQ(plain.BackColorHover(), 3612691u);
  EXPECT_EQ(plain.Caption(), "&OK");
  // A stored byte of 256 reads back as 0.
  toolkit::PropertyBag wide;
  wide.WriteProperty("Transparent", int64_t{256});
  plain.ReadProperties(wide);
  EXPECT_EQ(plain.Transparent(), 0);
}

// ----------------------------------------------------------------- painter

gdi::COLORREF At(ctlButton& b, int x, int y) { return gdi::GetPixel(b.Surface().hDC(), x, y); }

// Builds a white button with an empty caption and fixed colour properties, then drives it into a
// drawing mode. The mode numbers follow the drawing modes: 0 disabled, 1 normal, 2 focused, 3
// hover, 4 pressed.
struct Painted {
  FakeHost host;
  ctlButton b;
  // corner and border are written to the bag, so they shape the region and the border that the
  // painter tests check.
  Painted(int style, int mode, int w = 40, int h = 24, bool corner = true, bool border = true) {
    b.SetHost(&host);
    b.OnResize(w, h);
    toolkit::PropertyBag bag;
    bag.WriteProperty("Caption", std::string(""));
    bag.WriteProperty("Style", int64_t{style});
    bag.WriteProperty("ShowCorner", corner);
    bag.WriteProperty("ShowBorder", border);
    bag.WriteProperty("BackColor", int64_t{0xFFFFFF});
    bag.WriteProperty("BackColorPressed", int64_t{0x80C0FF});
    bag.WriteProperty("BackColorHover", int64_t{0xC0E0FF});
    bag.WriteProperty("BorderColorHover", int64_t{0x0080FF});
    b.ReadProperties(bag);
    Drive(mode);
  }
  // Brings the button into a drawing mode through its inputs.
  void Drive(int mode) {
    switch (mode) {
      // Mode 1 needs no input: a loaded, enabled button that is not hovered draws normal.
      case 0: b.SetEnabled(false); break;
      case 1: break;
      case 2: b.OnParentActivate(true); b.OnGotFocus(); break;
      case 3: b.OnParentActivate(true); b.OnMouseMove(0, 0, 5, 5); break;
      case 4: b.OnParentActivate(true); b.OnMouseMove(0, 0, 5, 5); b.OnMouseDown(1, 0, 5, 5); break;
    }
  }
};

// Styles 0 to 3 share one border pair and style 5's border is black. Styles 10 and 11 take the
// BorderColorHover from Painted's bag (0x0080FF) in every mode except normal and disabled; style
// 11 uses its white BackColor when normal. Any other style, 12 included, expects 0.
gdi::COLORREF ExpectedBorder(int style, int mode) {
  const bool dis = mode == 0, normal = mode == 1;
  if (style <= 3) return dis ? 0xBAC7C9 : 0x743C00;
  switch (style) {
    case 4: return dis ? RGB(198, 197, 201) : RGB(45, 80, 130);
    case 5: return 0;
    case 6: return dis ? RGB(198, 197, 201) : RGB(146, 193, 217);
    case 7: return dis ? RGB(198, 197, 201) : normal ? RGB(174, 176, 180) : RGB(216, 201, 149);
    case 8: return dis ? RGB(178, 178, 178) : normal ? RGB(174, 176, 180) : RGB(32, 87, 170);
    case 9: return dis ? RGB(178, 178, 178) : normal ? RGB(75, 86, 93) : RGB(31, 87, 168);
    case 10: return dis ? RGB(178, 178, 178) : normal ? RGB(174, 176, 180) : 0x0080FF;
    case 11: return dis ? RGB(178, 178, 178) : normal ? 0xFFFFFF : 0x0080FF;
    default: return 0;
  }
}

TEST(ButtonPainter, BorderAndCornerPixelsForEveryStyleAndMode) {
  for (int style = 0; style <= 12; ++style) {
    for (int mode = 0; mode <= 4; ++mode) {
      Painted p(style, mode);
      // Confirms that Drive reached the intended mode before any pixel is checked.
      ASSERT_EQ(p.b.DrawingMode(), mode);
      const int W = 40, H = 24;
      const gdi::COLORREF border = ExpectedBorder(style, mode);
      // The corner pixels match the border except for styles 0 to 3, whose three corner shades
      // differ between disabled and the other modes.
      gdi::COLORREF c1 = border, c2 = border, c3 = border;
      if (style <= 3) {
        c1 = mode == 0 ? 0x8CB1C4 : 0x845521;
        c2 = mode == 0 ? 0xBDC7CE : 0xAD967B;
        c3 = mode == 0 ? 0x8CB1C4 : 0xA57D52;
      }
      SCOPED_TRACE("style " + std::to_string(style) + " mode " + std::to_string(mode));
      // Straight border lines, stopping three pixels short of the corners.
      EXPECT_EQ(At(p.b, 3, 0), border);
      EXPECT_EQ(At(p.b, W - 4, 0), border);
      EXPECT_EQ(At(p.b, 0, 3), border);
      EXPECT_EQ(At(p.b, 0, H - 4), border);
      EXPECT_EQ(At(p.b, W / 2, H - 1), border);
      EXPECT_EQ(At(p.b, W - 1, H / 2), border);
      // Corner pixels.
      EXPECT_EQ(At(p.b, 0, 2), c1);
      EXPECT_EQ(At(p.b, W - 3, 0), c1);
      EXPECT_EQ(At(p.b, 1, 0), c2);
      EXPECT_EQ(At(p.b, W - 1, H - 2), c2);
      EXPECT_EQ(At(p.b, 1, 1), c3);
      EXPECT_EQ(At(p.b, W - 2, H - 2), c3);
      // ShowCorner is true in Painted's default, so the host receives a rounded region as wide as
      // the button.
      EXPECT_TRUE(p.host.region.rounded);
      EXPECT_EQ(p.host.region.width, W);
    }
  }
}

TEST(ButtonPainter, SystemButtonStyleFaces) {
  // Style 10 with the system's colours, square corners.
  const struct {
    int mode;
    gdi::COLORREF face, border;
  } cases[] = {
      {1, 0xFFFFFF, RGB(174, 176, 180)},
      {2, 0xC0E0FF, 0x0080FF},
      {3, 0xC0E0FF, 0x0080FF},
      {4, 0x80C0FF, 0x0080FF},
      {0, 0xEAF4F5, RGB(178, 178, 178)},
  };
  for (const auto& c : cases) {
    Painted p(10, c.mode, 30, 20, false);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(At(p.b, 15, 1), c.face);
    EXPECT_EQ(At(p.b, 15, 18), c.face);
    EXPECT_EQ(At(p.b, 0, 0), c.border);
    EXPECT_EQ(At(p.b, 29, 19), c.border);
    EXPECT_EQ(At(p.b, 29, 0), c.border);
    // ShowCorner false gives a square region.
    EXPECT_FALSE(p.host.region.rounded);
  }
  // Disabled styles 0, 10 and 11 keep row 0 and column 0 of the cleared
  // background under their face.
  for (int style : {0, 10, 11}) {
    Painted p(style, 0, 30, 20, false, false);
    // The system button-face colour is the cleared background under the face.
    EXPECT_EQ(At(p.b, 0, 5), syscolors::GetSysColor(syscolors::COLOR_BTNFACE)) << style;
    EXPECT_EQ(At(p.b, 5, 0), syscolors::GetSysColor(syscolors::COLOR_BTNFACE)) << style;
    EXPECT_EQ(At(p.b, 1, 1), 0xEAF4F5u) << style;
  }
  Painted seven(7, 0, 30, 20, false, false);
  // Style 7, unlike styles 0, 10 and 11, paints the disabled face over pixel (0, 0) too.
  EXPECT_EQ(At(seven.b, 0, 0), 0xEAF4F5u);
}

TEST(ButtonPainter, GradientRowsOfTheFaces) {
  const int W = 40, H = 20;
  struct Case {
    int style, mode, x, y;
    gdi::COLORREF want;
    // Rows that give no height use the default of 20.
    int h = H;
  } cases[] = {
      // Plain light gradients: first row exactly the top colour.
      {1, 1, 10, 0, 0xFBFCFC},
      {2, 1, 10, 0, 0xF2FFFE},
      {3, 1, 10, 0, 0xFFFFFF},
      {1, 4, 10, 10, 0xDEE3E7},
      // Focus ring (mode 2) and hover ring (mode 3) around the inner face.
      {0, 2, 1, 0, 0xF7D3BD},
      {0, 3, 1, 0, 0x9CDFE1},
      {0, 2, 3, 3, 0xC0E0FF},
      {0, 3, W - 4, H - 4, 0xC0E0FF},
      // Style 3's inner lines.
      {3, 2, 5, 1, 0xFFE7CE},
      {3, 3, 5, 2, 0x8CDBFF},
      {3, 3, 5, H - 3, 0x31B2FF},
      {3, 2, 5, H - 2, 0xEF826B},
      // Two-part faces: the halves start on their top colours.
      {4, 1, 10, 0, RGB(253, 254, 254)},
      {4, 1, 10, 10, RGB(208, 220, 235)},
      {4, 3, 10, 10, RGB(166, 184, 207)},
      {4, 1, 10, 19, RGB(170, 187, 209)},  // last row: one step short of the end colour
      {6, 1, 10, 10, RGB(146, 193, 217)},
      {6, 3, 10, 0, RGB(239, 245, 251)},
      {7, 1, 10, 7, RGB(180, 187, 197)},
      {7, 4, 10, 0, RGB(243, 175, 105)},
      {9, 1, 10, 10, RGB(184, 191, 200)},
      // An odd height: the half is 11.5, rounded to the even 12, so the lower
      // part starts at row 12 (row 11 still belongs to the upper part).
      {4, 1, 10, 12, RGB(208, 220, 235), 23},
      {4, 3, 10, 12, RGB(166, 184, 207), 23},
      {6, 1, 10, 12, RGB(146, 193, 217), 23},
      {6, 3, 10, 12, RGB(78, 149, 205), 23},
      // 25 high: 12.5 to the even 12.
      {6, 1, 10, 12, RGB(146, 193, 217), 25},
      // Four-block faces: each block starts on its top-left colour.
      {7, 3, 0, 0, RGB(255, 253, 228)},
      {7, 3, 0, 7, RGB(255, 213, 69)},
      {7, 3, 20, 0, RGB(255, 253, 228)},
      {7, 3, 20, 7, RGB(255, 213, 94)},
      {8, 1, 0, 0, RGB(213, 213, 214)},
      {8, 4, 20, 10, RGB(228, 229, 228)},
      {8, 2, 0, 10, RGB(85, 142, 186)},
      {9, 3, 20, 0, RGB(243, 255, 255)},
      // Glass: the blocks' row starts at H4 = 13 on the middle colour.
      {5, 1, 0, 0, RGB(196, 204, 204)},
      {5, 3, 0, 0, RGB(182, 193, 195)},
      {5, 1, 0, 10, RGB(0, 0, 0)},
      {5, 1, 5, 13, RGB(13, 29, 51)},
      {5, 2, 25, 13, RGB(17, 39, 70)},
      // Style 11 builds on the colour properties (white back colour).
      {11, 1, 10, 0, 0xFFFFFF},
      {11, 3, 10, 10, 0xC0E0FF},
      {11, 4, 10, 0, static_cast<gdi::COLORREF>(controls::ShadeColor(0x80C0FF, 0.7f))},
      // Styles outside 0..11: the cleared background only.
      {12, 1, 10, 10, syscolors::GetSysColor(syscolors::COLOR_BTNFACE)},
      {-1, 3, 10, 10, syscolors::GetSysColor(syscolors::COLOR_BTNFACE)},
  };
  for (const Case& c : cases) {
    // Square and borderless, so the sampled pixels are face pixels, not border pixels.
    Painted p(c.style, c.mode, W, c.h, false, false);
    EXPECT_EQ(At(p.b, c.x, c.y), c.want) << "style " << c.style << " mode " << c.mode << " at " << c.x << "," << c.y
                                         << " height " << c.h;
  }
}

TEST(ButtonPainter, SmallHoveredFourBlockButton) {
  // 7 pixels high: H3 = 2, the upper blocks are two rows high.
  Painted p(7, 3, 20, 7, false, false);
  // The first rows of the upper block step from its top colour to the colour where the lower block
  // starts.
  EXPECT_EQ(At(p.b, 0, 0), RGB(255, 253, 228));
  EXPECT_EQ(At(p.b, 0, 1), RGB(255, 242, 186));
  EXPECT_EQ(At(p.b, 0, 2), RGB(255, 213, 69));
}

TEST(ButtonPainter, CaptionColourFocusRectangleAndIcon) {
  // Style 5 draws its caption in white over the dark glass.
  Painted glass(5, 1, 60, 24);
  // Width 60 and height 24 leave room for three characters of caption.
  glass.b.SetCaption("HHH");
  // The glass face is never brighter than 204 in any channel: bright
  // pixels are caption.
  auto brightPixels = [&] {
    int n = 0;
    for (int y = 1; y < 23; ++y) {
      for (int x = 1; x < 59; ++x) {
        const gdi::COLORREF c = At(glass.b, x, y);
        n += gdi::GetRValue(c) >= 240 && gdi::GetGValue(c) >= 240 && gdi::GetBValue(c) >= 240;
      }
    }
    return n;
  };
  EXPECT_GT(brightPixels(), 5);
  glass.b.SetEnabled(false);
  // Once the button is disabled, the disabled glass face holds no pixel bright in all three
  // channels, so the caption is no longer white.
  glass.b.SetStyle(5);
  EXPECT_EQ(glass.b.DrawingMode(), ctlButton::kDisabled);
  EXPECT_EQ(brightPixels(), 0);

  // The focus rectangle needs ShowFocus and the focus.
  Painted focused(10, 3, 30, 20, false);
  // Pixel (2, 2) lies on the focus rectangle's path, so it shows whether the rectangle is drawn.
  const gdi::COLORREF plain = At(focused.b, 2, 2);
  // ShowFocus alone draws nothing while the button lacks the focus.
  focused.b.SetShowFocus(true);
  EXPECT_EQ(At(focused.b, 2, 2), plain);  // hovered but not focused
  focused.b.OnGotFocus();  // hovered: no repaint for the focus alone
  // Refresh forces the repaint that the focus change alone did not cause.
  focused.b.Refresh();
  EXPECT_NE(At(focused.b, 2, 2), plain);
  EXPECT_EQ(At(focused.b, 3, 2), plain);  // dotted

  // An icon without caption is centred at IconSize.
  Painted icon(10, 1, 20, 20, false);
  // A 2 by 2 opaque red picture: byte 2 of each BGRA pixel is red and byte 3 is alpha.
  auto pic = std::make_shared<toolkit::Picture>();
  pic->width = 2;
  pic->height = 2;
  pic->bgra.assign(16, 0);
  for (int i = 0; i < 4; ++i) {
    pic->bgra[4 * i + 2] = 255;
    pic->bgra[4 * i + 3] = 255;
  }
  // Scaled to 8 pixels and centred in 20: (20 - 8) / 2 = 6, so pixels 6 to 13 are red and 5 and 14
  // stay white.
  icon.b.SetIconSize(8);
  icon.b.SetIcon(pic);
  EXPECT_EQ(At(icon.b, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(At(icon.b, 6, 6), RGB(255, 0, 0));
  EXPECT_EQ(At(icon.b, 13, 13), RGB(255, 0, 0));
  EXPECT_EQ(At(icon.b, 14, 14), 0xFFFFFFu);
  EXPECT_EQ(At(icon.b, 5, 10), 0xFFFFFFu);
}

TEST(ButtonPainter, BorderlessKeepsTheEarlierRegion) {
  Painted p(10, 1, 30, 20, true);
  EXPECT_TRUE(p.host.region.rounded);
  // Hiding the border keeps the region already on the host and in Region().
  p.b.SetShowBorder(false);
  EXPECT_TRUE(p.host.region.rounded);
  EXPECT_TRUE(p.b.Region().rounded);
  p.b.SetShowBorder(true);
  p.b.SetShowCorner(false);
  // With the border back and no corner, the new region is square.
  EXPECT_FALSE(p.host.region.rounded);
}

TEST(ButtonPainter, TransparentShowsTheContainer) {
  toolkit::PictureBox container(100, 60);
  container.SetScaleMode(toolkit::vbPixels);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) container.PSet(x, y, RGB(x, y, 77));
  Painted p(10, 1, 30, 20, false);
  p.b.SetCaption("Hi");
  // Placed at (12, 9) in the container, so button pixel (x, y) should show RGB(12 + x, 9 + y, 77).
  p.b.SetContainer(&container, 12, 9);
  p.b.SetTransparent(255);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(At(p.b, x, y), RGB(12 + x, 9 + y, 77));
  p.b.SetTransparent(0);
  // Transparent 0 brings back the normal style-10 border, and the container keeps its pixel scale
  // mode.
  EXPECT_EQ(At(p.b, 0, 0), RGB(174, 176, 180));
  EXPECT_EQ(container.ScaleMode(), toolkit::vbPixels);
}

}  // namespace
