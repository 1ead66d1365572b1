/*
 * Implements an owner-drawn push button. Mouse, keyboard, focus and activation events update a set
 * of flags (hover_, focus_, pressed_, mouseDown_, spaceDown_, windowActive_, displayAsDefault_)
 * and then choose a visual mode to paint. Click is raised by Enter, by an access key, by a left
 * release inside the button after a press on it, or by a Space release while pressed. OnResize
 * keeps both sides at least 100 twips and holds off painting while it corrects the size.
 * InitProperties sets the design-time properties, ReadProperties loads them and WriteProperties
 * saves them.
 */
#include "controls/ctlButton.h"

#include <glib.h>

#include "platform/base/vb.h"
#include "platform/draw/syscolors.h"
#include "platform/toolkit/toolkit_events.h"

namespace controls {

namespace {

// Smallest side: 100 twips, which is 7 pixels (6.67 rounded).
constexpr int32_t kMinSideTwips = 100;

int32_t MinSidePixels() {
  return vb::CLng(static_cast<double>(kMinSideTwips) / syscolors::kTwipsPerPixel);
}

std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  const char* p = utf8.c_str();
  const char* end = p + utf8.size();
  while (p < end) {
    // Invalid or truncated UTF-8 bytes are kept one character per byte, so the scan still advances
    // and no input is dropped.
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back(static_cast<unsigned char>(*p));
      ++p;
      continue;
    }
    out.push_back(c);
    p = g_utf8_next_char(p);
  }
  return out;
}

}  // namespace

ctlButton::ctlButton() {
  font_ = gdi::Font{"Tahoma", 8.25};
  Surface().SetFont(font_);
  Surface().SetBackColor(0x8000000F);
}

ctlButton::~ctlButton() = default;

std::string ctlButton::AccessKeyOf(const std::string& caption) {
  const std::u32string s = Decode(caption);
  const size_t len = s.size();
  // Positions count from 1. The scan goes on while its start position + 1
  // is below the length, so a two-character caption such as "&A" has no key.
  size_t pos = 1;
  // Example: for "Save && &Exit" the first "&" is at 6 and is followed by "&", so the scan resumes
  // at 8, finds "&" at 9 followed by "E", and returns "e".
  while (pos + 1 < len) {
    size_t i = 0;
    for (size_t k = pos; k <= len; ++k) {
      if (s[k - 1] == U'&') {
        i = k;
        break;
      }
    }
    // No "&" left, or one that ends the caption, means no access key.
    if (i == 0 || i == len) return {};
    const char32_t next = s[i];  // the character after the "&"
    if (next != U'&') {
      const gunichar lower = g_unichar_tolower(static_cast<gunichar>(next));
      char buf[8] = {};
      const int n = g_unichar_to_utf8(lower, buf);
      return std::string(buf, static_cast<size_t>(n));
    }
    pos = i + 2;
  }
  return {};
}

void ctlButton::Redraw(int mode) {
  // While busy_ is set, redraws are dropped entirely and mode_ keeps its old value.
  if (busy_) return;
  mode_ = mode;
  Paint();
}

// ---------------------------------------------------------------- properties

void ctlButton::SetCaption(const std::string& caption) {
  Host().SetAccessKeys(AccessKeyOf(caption));
  SetProperty(caption_, caption, "Caption");
}

void ctlButton::SetBackColor(uint32_t c) { SetProperty(backColor_, c, "BackColor"); }

void ctlButton::SetBorderColorHover(uint32_t c) { SetProperty(borderColorHover_, c, "BorderColorHover"); }

void ctlButton::SetBackColorPressed(uint32_t c) { SetProperty(backColorPressed_, c, "BackColorPressed"); }

void ctlButton::SetBackColorHover(uint32_t c) { SetProperty(backColorHover_, c, "BackColorHover"); }

void ctlButton::SetShowCorner(bool on) { SetProperty(showCorner_, on, "ShowCorner"); }

void ctlButton::SetShowFocus(bool on) { SetProperty(showFocus_, on, "ShowFocus"); }

void ctlButton::SetShowBorder(bool on) { SetProperty(showBorder_, on, "ShowBorder"); }

void ctlButton::SetTransparent(int64_t value) { SetProperty(transparent_, vb::LowByte(value), "Transparent"); }

void ctlButton::SetIconSize(int64_t value) { SetProperty(iconSize_, vb::LowInt16(value), "IconSize"); }

void ctlButton::SetIcon(toolkit::PictureRef icon) { SetProperty(icon_, std::move(icon), "Icon"); }

namespace {

// The colours a style sets; styles not listed keep theirs.
struct ButtonStyle {
  int32_t style;
  uint32_t back, pressed, hover;
  bool setsBorder;
  uint32_t borderHover;
};
constexpr ButtonStyle kButtonStyles[] = {
    {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false, 0},
    {10, 0xFFFFFF, 13797226, 15843501, true, 8795671},
    {11, 0, 0, 3612691, true, 0},
};

}  // namespace

void ctlButton::SetStyle(int32_t style) {
  style_ = style;
  // A style without a row changes only style_; style 0 resets all three colours to white but keeps
  // the hover border colour.
  for (const ButtonStyle& b : kButtonStyles) {
    if (b.style != style) continue;
    backColor_ = b.back;
    backColorPressed_ = b.pressed;
    backColorHover_ = b.hover;
    if (b.setsBorder) borderColorHover_ = b.borderHover;
  }
  Redraw(mode_);
  PropertyChanged("Style");
}

void ctlButton::SetEnabled(bool on) {
  enabled_ = on;
  Host().SetWindowEnabled(on);
  // busy_ is cleared so the redraw below is not suppressed.
  busy_ = false;
  int target;
  // Mode priority: hover first, then the default-button look, then normal or disabled.
  if (hover_ && enabled_) {
    target = kHover;
  } else if (displayAsDefault_ && enabled_) {
    target = kFocused;
  } else {
    target = enabled_ ? kNormal : kDisabled;
  }
  RedrawUnless(target);
  PropertyChanged("Enabled");
}

void ctlButton::SetFont(const gdi::Font& font) {
  Surface().SetFont(font);
  SetProperty(font_, font, "Font");
}

void ctlButton::SetForeColor(uint32_t c) {
  Surface().SetForeColor(c);
  SetProperty(foreColor_, c, "ForeColor");
}

void ctlButton::SnapMouseTo() {
  int32_t x = 0, y = 0;
  // Each half of the scale size is converted with TryToInt32; if either half is out of range the
  // pointer stays where it is.
  if (!vb::TryToInt32(ScaleWidth() / 2.0, x) || !vb::TryToInt32(ScaleHeight() / 2.0, y)) return;
  Host().WarpPointer(x, y);
}

// ---------------------------------------------------------------- mouse

bool ctlButton::Inside(double x, double y) const {
  // The edges are inclusive, so x equal to ScaleWidth still counts as inside.
  return x >= 0 && x <= ScaleWidth() && y >= 0 && y <= ScaleHeight();
}

void ctlButton::OnMouseMove(int buttons, int shift, double x, double y) {
  hover_ = Inside(x, y);
  // Asking for a leave notification while inside lets OnMouseLeave clear hover_ later.
  if (hover_) Host().RequestLeaveNotification();
  // hover_ is tracked even in an inactive window or while Space holds the button, but the look and
  // the MouseMove event are not updated then.
  if (!windowActive_ || spaceDown_) return;
  if (hover_) {
    RedrawUnless(pressed_ ? kPressed : kHover);
  } else {
    RedrawUnless(focus_ ? kFocused : kNormal);
  }
  RaiseMouse(MouseMove, buttons, shift, x, y);
}

void ctlButton::OnMouseDown(int button, int /*shift*/, double x, double y) {
  // Every button is remembered here, so OnDblClick can ignore double clicks not made with the left
  // button.
  lastButton_ = button;
  if (button != toolkit::kLeftButton) return;
  // The press says where the pointer is, also when no move told it: the
  // pointer may stand still while the window changes under it (a view
  // switched by this button's previous click), and the crossing events of
  // that change may leave the button believing the pointer is away.
  if (Inside(x, y) && !hover_) {
    hover_ = true;
    Host().RequestLeaveNotification();
  }
  focus_ = true;
  pressed_ = true;
  // mouseDown_ makes the Space key ignored until the release, so keyboard and mouse cannot both
  // drive one press.
  mouseDown_ = true;
  RedrawUnless(kPressed);
}

void ctlButton::OnMouseUp(int button, int /*shift*/, double x, double y) {
  if (button != toolkit::kLeftButton) return;
  hover_ = Inside(x, y);
  if (windowActive_) {
    if (hover_) {
      RedrawUnless(kHover);
    } else if (focus_) {
      Redraw(kFocused);
    }
    // Click needs an active window and a release inside after a press that gave focus; the flags
    // are cleared before Click runs, so its handler sees the button released.
    if (hover_ && focus_ && pressed_) {
      pressed_ = false;
      mouseDown_ = false;
      if (Click) Click();
      return;
    }
  }
  pressed_ = false;
  mouseDown_ = false;
}

void ctlButton::OnDblClick() {
  if (lastButton_ != toolkit::kLeftButton) return;
  Redraw(kPressed);
  if (DblClick) DblClick();
}

void ctlButton::OnMouseLeave() {
  hover_ = false;
  // While Space holds the button or the button is disabled, leaving changes nothing on screen.
  if (spaceDown_ || mode_ == kDisabled) return;
  if (focus_ || displayAsDefault_) {
    if (mode_ == kPressed) {
      // A button that was showing pressed goes to focused if it is still held, otherwise to
      // normal.
      Redraw(pressed_ ? kFocused : kNormal);
    } else if (windowActive_ && mode_ != kFocused) {
      Redraw(kFocused);
    }
  } else {
    RedrawUnless(kNormal);
  }
}

// ---------------------------------------------------------------- keyboard

void ctlButton::OnKeyDown(int keyCode, int shift) {
  switch (keyCode) {
    case toolkit::vbKeyReturn:
      // Enter clicks at once, while Space only presses; the Space click comes on its release in
      // OnKeyUp.
      if (Click) Click();
      break;
    case toolkit::vbKeySpace:
      if (!mouseDown_) {
        spaceDown_ = true;
        pressed_ = true;
        RedrawUnless(kPressed);
      }
      break;
    case toolkit::vbKeyLeft:
    case toolkit::vbKeyUp: Host().MoveFocus(false); break;
    case toolkit::vbKeyRight:
    case toolkit::vbKeyDown: Host().MoveFocus(true); break;
    default: break;
  }
  // KeyDown is raised for every key, including those handled above, with both values cut to 16
  // bits.
  if (KeyDown) KeyDown(vb::LowInt16(keyCode), vb::LowInt16(shift));
}

void ctlButton::OnKeyUp(int keyCode, int /*shift*/) {
  // A Space release during a mouse press is ignored, because the mouse release decides.
  if (keyCode != toolkit::vbKeySpace || mouseDown_) return;
  if (!hover_) {
    Redraw(kFocused);
  } else {
    RedrawUnless(kHover);
  }
  // pressed_ is read before it is cleared; lost focus or deactivation may already have cleared it,
  // and then the release does not click.
  const bool click = pressed_;
  spaceDown_ = false;
  pressed_ = false;
  if (click && Click) Click();
}

void ctlButton::OnAccessKeyPress(int /*keyAscii*/) {
  if (!enabled_) return;
  // An access key while Space holds the button cancels that press instead of clicking.
  if (spaceDown_) {
    spaceDown_ = false;
    pressed_ = false;
    if (!hover_) {
      Redraw(kFocused);
    } else {
      RedrawUnless(kHover);
    }
    return;
  }
  // No event pump here: a Click that closes the window must be the last
  // thing that touches the control.
  if (Click) Click();
}

// ---------------------------------------------------------------- focus

void ctlButton::OnGotFocus() {
  focus_ = true;
  if (hover_) {
    if (mode_ != kHover && mode_ != kPressed) Redraw(kHover);
  } else if (!pressed_) {
    Redraw(kFocused);
  }
}

void ctlButton::OnLostFocus() {
  focus_ = false;
  pressed_ = false;
  spaceDown_ = false;
  if (!enabled_) return;
  // An inactive window never shows the focus look, so the button returns to normal.
  if (!windowActive_) {
    RedrawUnless(kNormal);
    return;
  }
  if (hover_) {
    RedrawUnless(kHover);
  } else if (displayAsDefault_) {
    Redraw(kFocused);
  } else {
    RedrawUnless(kNormal);
  }
}

void ctlButton::OnAmbientChanged(const std::string& name) {
  // The default flag is refreshed on every ambient change, but the look changes only for
  // DisplayAsDefault and only when the pointer is not over the button.
  displayAsDefault_ = AmbientDisplayAsDefault();
  if (enabled_ && !hover_ && name == "DisplayAsDefault") {
    if (displayAsDefault_) {
      Redraw(kFocused);
    } else {
      RedrawUnless(kNormal);
    }
  }
}

void ctlButton::OnParentActivate(bool active) {
  int32_t state;
  if (active) {
    windowActive_ = true;
    if (enabled_) {
      if (hover_) {
        RedrawUnless(kHover);
      } else if (focus_ || displayAsDefault_) {
        Redraw(kFocused);
      }
    }
    state = 1;
  } else {
    // Deactivation cancels any press in progress, so a release after the window comes back does
    // not click.
    windowActive_ = false;
    pressed_ = false;
    mouseDown_ = false;
    spaceDown_ = false;
    if (enabled_ && mode_ != kNormal) Redraw(kNormal);
    state = 0;
  }
  if (FormActivate) FormActivate(state);
}

void ctlButton::OnResize(int32_t width, int32_t height) {
  const bool wasBusy = busy_;
  const int32_t minSide = MinSidePixels();
  bool corrected = false;
  // The limit is checked in twips; at 15 twips a pixel, a height of 6 pixels is 90 twips, below
  // 100, and becomes 7.
  if (static_cast<int64_t>(height) * syscolors::kTwipsPerPixel < kMinSideTwips) {
    // busy_ holds off painting until the host window has taken the corrected size.
    busy_ = true;
    height = minSide;
    corrected = true;
  }
  if (static_cast<int64_t>(width) * syscolors::kTwipsPerPixel < kMinSideTwips) {
    busy_ = true;
    width = minSide;
    corrected = true;
  }
  Surface().SetSize(width, height);
  if (corrected) {
    Host().ResizeWindow(width, height);
    // The corrected size is final: painting resumes as it was before.
    busy_ = wasBusy;
  }
  // After a correction busy_ has its earlier value again, so a resize that began busy still does
  // not paint.
  if (!busy_) Redraw(mode_);
}

// ---------------------------------------------------------------- design time

void ctlButton::InitProperties(const std::vector<std::string>& siblingCaptions) {
  std::string joined = "|";
  for (const std::string& c : siblingCaptions) joined += c + "|";
  std::string caption = ExtenderName();
  // The first of &OK, &Cancel and &Apply not used by a sibling becomes the caption, and the
  // extender name is used when all three are taken; the "|" on both sides limits the match to
  // whole captions.
  for (const char* candidate : {"&OK", "&Cancel", "&Apply"}) {
    if (joined.find(std::string("|") + candidate + "|") == std::string::npos) {
      caption = candidate;
      break;
    }
  }
  caption_ = caption;
  Host().SetAccessKeys(AccessKeyOf(caption_));
  SetForeColor(0);
  // SetEnabled also repaints and raises Enabled; the fields below are set directly, with no
  // property notifications.
  SetEnabled(true);
  style_ = 0;
  transparent_ = 0;
  showFocus_ = false;
  icon_ = nullptr;
  iconSize_ = 16;
  backColor_ = 0xFFFFFF;
  showCorner_ = true;
  showBorder_ = true;
  backColorPressed_ = 0xFFFFFF;
  backColorHover_ = 0xFFFFFF;
  borderColorHover_ = 0xC0C0C0;
}

void ctlButton::ReadProperties(const toolkit::PropertyBag& bag) {
  // The setters are used for caption, colour, font and enabled so the surface, access keys and
  // window follow; the rest are plain fields, painted once at the end.
  SetCaption(bag.ReadString("Caption", "&OK"));
  SetForeColor(static_cast<uint32_t>(bag.ReadLong("ForeColor", 0)));
  SetFont(bag.ReadFont("Font", font_));
  SetEnabled(bag.ReadBool("Enabled", true));
  style_ = vb::LowInt32(bag.ReadLong("Style", 0));
  transparent_ = vb::LowByte(bag.ReadLong("Transparent", 0));
  style_ = vb::LowInt32(bag.ReadLong("Style", 0));
  showFocus_ = bag.ReadBool("ShowFocus", false);
  icon_ = bag.ReadPicture("Icon");
  iconSize_ = vb::LowInt16(bag.ReadLong("IconSize", 16));
  backColor_ = static_cast<uint32_t>(bag.ReadLong("BackColor", 0xFFFFFF));
  showCorner_ = bag.ReadBool("ShowCorner", true);
  showBorder_ = bag.ReadBool("ShowBorder", true);
  backColorPressed_ = static_cast<uint32_t>(bag.ReadLong("BackColorPressed", 0));
  backColorHover_ = static_cast<uint32_t>(bag.ReadLong("BackColorHover", 3612691));
  borderColorHover_ = static_cast<uint32_t>(bag.ReadLong("BorderColorHover", 12632256));
  // busy_ is cleared so the final redraw is not skipped.
  busy_ = false;
  Redraw(mode_);
}

void ctlButton::WriteProperties(toolkit::PropertyBag& bag) const {
  using toolkit::PropertyValue;
  bag.WriteProperty("Caption", caption_, std::string("&OK"));
  bag.WriteProperty("Enabled", enabled_, true);
  // A value equal to its default is not stored, and ReadProperties returns the same default for
  // it, so each pair of defaults must stay equal.
  bag.WriteProperty("ForeColor", int64_t{foreColor_}, int64_t{0});
  bag.WriteProperty("Font", font_, std::string("Verdana"));  // never equal: always stored
  bag.WriteProperty("Style", int64_t{style_}, int64_t{0});
  bag.WriteProperty("Transparent", int64_t{transparent_}, int64_t{0});
  bag.WriteProperty("Style", int64_t{style_}, int64_t{0});
  bag.WriteProperty("ShowFocus", showFocus_, false);
  bag.WriteProperty("Icon", icon_);
  bag.WriteProperty("IconSize", int64_t{iconSize_}, int64_t{16});
  bag.WriteProperty("BackColor", int64_t{backColor_}, int64_t{0xFFFFFF});
  bag.WriteProperty("ShowCorner", showCorner_, true);
  bag.WriteProperty("ShowBorder", showBorder_, true);
  bag.WriteProperty("BackColorPressed", int64_t{backColorPressed_}, int64_t{0});
  bag.WriteProperty("BackColorHover", int64_t{backColorHover_}, int64_t{3612691});
  bag.WriteProperty("BorderColorHover", int64_t{borderColorHover_}, int64_t{12632256});
}

}  // namespace controls
