/*
 * Implements a text control that keeps its own caption text_ beside the state of an inner edit box
 * (edit_), and draws its border on a picture surface. Property setters clamp or store a value,
 * report it through PropertyChanged, and then Repaint or Sync. A click shows the edit box and asks
 * for focus. The edit box's focus events swap the border colour, and losing focus or pressing
 * Enter hides the box again. Its text edits come back through OnEditChange, which raises Change
 * and copies the text into text_. Selections and the password character are counted in UTF-8
 * characters through GLib and are turned into byte offsets only to slice strings.
 */
#include "controls/ctlText.h"

#include <glib.h>

#include <algorithm>

#include "controls/modColorHelpers.h"
#include "platform/base/vb.h"

namespace controls {

namespace {

// Used by the constructor and as the Font default when properties are read and written;
// InitProperties sets a different font.
const gdi::Font kAmbientFont{"Tahoma", 8.25};

// Characters of a UTF-8 text.
int64_t CharCount(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

// Clamps the character index to 0..length, then walks the UTF-8 text. In "héllo", character 2
// begins at byte 3, -1 gives 0, and 99 gives the byte size 6.
size_t ByteOffset(const std::string& s, int64_t chars) {
  const int64_t n = std::clamp<int64_t>(chars, 0, CharCount(s));
  return static_cast<size_t>(g_utf8_offset_to_pointer(s.c_str(), static_cast<glong>(n)) - s.c_str());
}

}  // namespace

ctlText::ctlText() {
  edit_.font = kAmbientFont;
  Surface().SetFont(kAmbientFont);
}

ctlText::~ctlText() = default;

// ---------------------------------------------------------------- properties

void ctlText::SetValue(int32_t v) {
  // Max is checked before min, so with a range of 0..100 the value 150 becomes 100 and -7 becomes
  // 0.
  if (v > max_) v = max_;
  if (v < min_) v = min_;
  value_ = v;
  PropertyChanged("Value");
  Repaint();
}

// Max is kept at least 1 and above min_, so with min_ 10, SetMax(5) stores 11. A value left above
// the new max is pulled down through SetValue, which reports Value before Max.
void ctlText::SetMax(int32_t v) {
  if (v <= 0) v = 1;
  if (v <= min_) v = min_ + 1;
  max_ = v;
  if (value_ > max_) SetValue(max_);
  PropertyChanged("Max");
  Repaint();
}

// Min is kept below max_ and never negative: with max_ 100, Setmin(150) stores 99 and Setmin(-3)
// stores 0. A value below the new min is raised through SetValue.
void ctlText::Setmin(int32_t v) {
  if (v >= max_) v = max_ - 1;
  if (v < 0) v = 0;
  min_ = v;
  if (value_ < min_) SetValue(min_);
  PropertyChanged("Min");
  Repaint();
}

void ctlText::SetAlignment(int32_t v) {
  // Values of 3 and above fall back to 0.
  edit_.alignment = v < 3 ? v : 0;
  Repaint();
  PropertyChanged("Alignment");
}

// Disabling overwrites edit_.foreColor with grey, so the chosen colour is restored from foreColor_
// when the control is enabled again. The border redraw also repaints.
void ctlText::SetEnabled(bool on) {
  enabled_ = on;
  edit_.enabled = on;
  if (on) {
    edit_.backColor = gdi::RGB(255, 255, 255);
    edit_.foreColor = foreColor_;
  } else {
    edit_.backColor = gdi::RGB(235, 235, 228);
    edit_.foreColor = gdi::RGB(161, 161, 146);
  }
  BorderRepaint(on ? gdi::RGB(127, 157, 185) : gdi::RGB(191, 167, 128));
  PropertyChanged("Enabled");
}

void ctlText::SetTransparent(int64_t v) {
  transparent_ = vb::LowByte(v);
  Repaint();
  PropertyChanged("Transparent");
}

// Each listed style sets both colours, except 4, which changes only progressColor_. Any unlisted
// style, such as 8, takes the default pair. Only Style is reported, not the colours it changes.
void ctlText::SetStyle(int32_t v) {
  style_ = v;
  PropertyChanged("Style");
  using gdi::RGB;
  switch (v) {
    case 0: backColor_ = RGB(255, 255, 255); progressColor_ = RGB(255, 182, 48); break;
    case 1: backColor_ = RGB(226, 226, 218); progressColor_ = RGB(255, 182, 48); break;
    case 2: backColor_ = RGB(236, 228, 206); progressColor_ = RGB(255, 182, 48); break;
    case 3: backColor_ = RGB(172, 171, 189); progressColor_ = RGB(255, 182, 48); break;
    case 4: progressColor_ = RGB(45, 80, 130); break;
    case 5:
      backColor_ = RGB(180, 187, 197);
      progressColor_ = static_cast<uint32_t>(BlendColors(RGB(180, 187, 197), 0, 0.5f));
      break;
    case 6: backColor_ = RGB(146, 193, 217); progressColor_ = RGB(45, 80, 130); break;
    case 7: backColor_ = RGB(180, 187, 197); progressColor_ = RGB(255, 153, 98); break;
    case 10: backColor_ = RGB(255, 255, 255); progressColor_ = RGB(173, 192, 241); break;
    case 11: backColor_ = RGB(0, 0, 0); progressColor_ = RGB(19, 32, 55); break;
    default: backColor_ = RGB(255, 255, 255); progressColor_ = RGB(0, 0, 0); break;
  }
  Repaint();
}

void ctlText::SetProgressColor(uint32_t c) {
  progressColor_ = c;
  PropertyChanged("ProgressColor");
  Repaint();
}

void ctlText::SetBackColor(uint32_t c) {
  backColor_ = c;
  PropertyChanged("BackColor");
  Repaint();
}

void ctlText::SetFont(const gdi::Font& f) {
  edit_.font = f;
  Surface().SetFont(f);
  Repaint();
  PropertyChanged("Font");
}

void ctlText::SetForeColor(uint32_t c) {
  edit_.foreColor = c;
  foreColor_ = c;
  Repaint();
  PropertyChanged("ForeColor");
}

void ctlText::SetLocked(bool on) {
  locked_ = on;
  Repaint();
  PropertyChanged("Locked");
}

void ctlText::SetmaxLength(int32_t v) {
  edit_.maxLength = std::max(0, v);
  Sync();
  PropertyChanged("MaxLength");
}

// ByteOffset(c, 1) is the byte length of the first UTF-8 character, so "é" keeps both of its bytes
// and "ab" becomes "a".
void ctlText::SetPasswordChar(const std::string& c) {
  // One character at most, as the edit box keeps it.
  edit_.passwordChar = c.empty() ? c : c.substr(0, ByteOffset(c, 1));
  Sync();
  PropertyChanged("PasswordChar");
}

// The start is clamped to 0..character count, and then the length shrinks so the selection ends
// inside the text. With 5 characters and a length of 4, SetSelStart(3) leaves a length of 2.
void ctlText::SetSelStart(int32_t v) {
  edit_.selStart = static_cast<int32_t>(std::clamp<int64_t>(v, 0, CharCount(edit_.text)));
  edit_.selLength = static_cast<int32_t>(std::min<int64_t>(edit_.selLength, CharCount(edit_.text) - edit_.selStart));
  Sync();
  PropertyChanged("SelStart");
}

void ctlText::SetSelLength(int32_t v) {
  edit_.selLength = static_cast<int32_t>(std::clamp<int64_t>(v, 0, CharCount(edit_.text) - edit_.selStart));
  Sync();
  PropertyChanged("SelLength");
}

std::string ctlText::SelText() const {
  const size_t a = ByteOffset(edit_.text, edit_.selStart);
  const size_t b = ByteOffset(edit_.text, static_cast<int64_t>(edit_.selStart) + edit_.selLength);
  return edit_.text.substr(a, b - a);
}

// Replaces the selection and puts the caret after the inserted text. In "hello" with selStart 1
// and selLength 3, "EY" gives "hEYo" with selStart 3 and selLength 0. The result is committed
// through OnEditChange, so Change fires and text_ follows.
void ctlText::SetSelText(const std::string& t) {
  const size_t a = ByteOffset(edit_.text, edit_.selStart);
  const size_t b = ByteOffset(edit_.text, static_cast<int64_t>(edit_.selStart) + edit_.selLength);
  std::string next = edit_.text.substr(0, a) + t + edit_.text.substr(b);
  edit_.selStart = static_cast<int32_t>(edit_.selStart + CharCount(t));
  edit_.selLength = 0;
  PropertyChanged("SelText");
  OnEditChange(next);
}

// Only text_ changes here; edit_.text is copied from text_ in InitProperties and ReadProperties.
void ctlText::SetText(const std::string& t) {
  text_ = t;
  PropertyChanged("Text");
  Repaint();
}

void ctlText::SetToolTipText(const std::string& t) {
  edit_.toolTipText = t;
  Repaint();
  PropertyChanged("ToolTipText");
}

void ctlText::SetBorderColor(uint32_t c) {
  borderColor_ = c;
  Repaint();
  PropertyChanged("BorderColor");
}

void ctlText::SetBorderColorFocus(uint32_t c) {
  borderColorFocus_ = c;
  Repaint();
  PropertyChanged("BorderColorOver");
}

// ---------------------------------------------------------------- editing

void ctlText::BorderRepaint(uint32_t color) {
  toolkit::PictureBox& pic = Surface();
  pic.Cls();
  pic.SetAutoRedraw(true);
  pic.Line(0, 0, pic.PixelWidth() - 1, pic.PixelHeight() - 1, color, true, false);
  Repaint();
}

void ctlText::HideEditBox() {
  edit_.visible = false;
  edit_.wantFocus = false;
  Repaint();
}

void ctlText::OnClick() {
  if (!enabled_) return;
  edit_.visible = true;
  edit_.wantFocus = true;
  Repaint();
}

void ctlText::OnEditGotFocus() {
  edit_.hasFocus = true;
  edit_.wantFocus = false;
  BorderRepaint(borderColorFocus_);
}

// Both the edit box losing focus and the control losing focus hide the box; only OnExitFocus
// restores the normal border colour.
void ctlText::OnEditLostFocus() {
  edit_.hasFocus = false;
  HideEditBox();
}

void ctlText::OnLostFocus() { HideEditBox(); }

void ctlText::OnExitFocus() { BorderRepaint(borderColor_); }

void ctlText::OnAccessKeyPress(int keyAscii) {
  if (!edit_.visible) return;
  edit_.wantFocus = true;
  Sync();
}

// Identical text returns early, so Change fires only when the text really changes. The selection
// is then cut to the new length: shrinking from 10 characters to 4 with selStart 6 and selLength 3
// leaves 4 and 0.
void ctlText::OnEditChange(const std::string& text) {
  if (text == edit_.text) return;
  edit_.text = text;
  const int64_t n = CharCount(text);
  edit_.selStart = static_cast<int32_t>(std::min<int64_t>(edit_.selStart, n));
  edit_.selLength = static_cast<int32_t>(std::min<int64_t>(edit_.selLength, n - edit_.selStart));
  if (Change) Change();
  if (text_ != edit_.text) SetText(edit_.text);
}

void ctlText::OnEditClick() {
  if (Click) Click();
}

void ctlText::OnEditDblClick() {
  if (DblClick) DblClick();
}

// The handler gets the key by reference and may change it. Enter (13) is tested afterwards, so a
// handler that sets the key to 0 keeps the box open, and the possibly altered key is returned.
int ctlText::OnEditKeyPress(int keyAscii) {
  int16_t k = vb::LowInt16(keyAscii);
  if (KeyPress) KeyPress(k);
  if (k == 13) HideEditBox();
  return k;
}

void ctlText::OnEditMouseMove(int button, int shift, double x, double y) {
  if (!MouseMove) return;
  int16_t b = vb::LowInt16(button), s = vb::LowInt16(shift);
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  MouseMove(b, s, fx, fy);
}

void ctlText::OnResize(int32_t width, int32_t height) {
  Surface().SetSize(width, height);
  Repaint();
}

// With a password character set, one copy is written for each UTF-8 character of text_: "héllo"
// with "*" shows "*****", and an empty text shows nothing.
std::string ctlText::ShownText() const {
  if (edit_.passwordChar.empty()) return text_;
  std::string out;
  for (int64_t i = CharCount(text_); i > 0; --i) out += edit_.passwordChar;
  return out;
}

// ---------------------------------------------------------------- design time

void ctlText::InitProperties() {
  // Resets the text, font, range, value, style and colours. Enabled, Locked and the edit box
  // colours keep their current values.
  edit_.text = text_;
  edit_.font = gdi::Font{"Verdana", 8.25};
  Surface().SetFont(edit_.font);
  Repaint();
  transparent_ = 0;
  min_ = 0;
  max_ = 100;
  value_ = 0;
  style_ = 0;
  backColor_ = 16777215;
  progressColor_ = 0;
  borderColor_ = 12230304;
}

void ctlText::ReadProperties(const toolkit::PropertyBag& bag) {
  edit_.alignment = vb::LowInt32(bag.ReadLong("Alignment", 0));
  edit_.backColor = static_cast<uint32_t>(bag.ReadLong("BackColor", 0x80000005));
  edit_.font = bag.ReadFont("Font", kAmbientFont);
  Surface().SetFont(bag.ReadFont("Font", kAmbientFont));
  // Enabled and Locked are read only when present; otherwise the current values stay.
  if (bag.Contains("Enabled")) enabled_ = bag.ReadBool("Enabled", enabled_);
  foreColor_ = static_cast<uint32_t>(bag.ReadLong("ForeColor", 0x80000008));
  if (bag.Contains("Locked")) locked_ = bag.ReadBool("Locked", locked_);
  edit_.maxLength = std::max<int32_t>(0, vb::LowInt32(bag.ReadLong("MaxLength", 0)));
  edit_.passwordChar = bag.ReadString("PasswordChar", "");
  edit_.selStart = std::max<int32_t>(0, vb::LowInt32(bag.ReadLong("SelStart", 0)));
  const std::string selText = bag.ReadString("SelText", "");
  edit_.selLength = std::max<int32_t>(0, vb::LowInt32(bag.ReadLong("SelLength", 0)));
  edit_.toolTipText = bag.ReadString("ToolTipText", "");
  text_ = bag.ReadString("Text", "");
  borderColor_ = static_cast<uint32_t>(bag.ReadLong("BorderColor", 12230304));
  borderColorFocus_ = static_cast<uint32_t>(bag.ReadLong("BorderColorOver", 8151898));
  transparent_ = vb::LowByte(bag.ReadLong("Transparent", 0));
  edit_.enabled = enabled_;
  edit_.locked = locked_;
  edit_.foreColor = foreColor_;
  edit_.text = text_;
  const int64_t n = CharCount(text_);
  edit_.selStart = static_cast<int32_t>(std::min<int64_t>(edit_.selStart, n));
  edit_.selLength = static_cast<int32_t>(std::min<int64_t>(edit_.selLength, n - edit_.selStart));
  (void)selText;
  style_ = vb::LowInt32(bag.ReadLong("Style", 0));
  backColor_ = static_cast<uint32_t>(bag.ReadLong("BackColor", 16777215));
  progressColor_ = static_cast<uint32_t>(bag.ReadLong("ProgressColor", 0));
  // Max, Min and Value are stored as read, without the checks that SetMax, Setmin and SetValue
  // apply.
  max_ = vb::LowInt32(bag.ReadLong("Max", 100));
  min_ = vb::LowInt32(bag.ReadLong("Min", 0));
  value_ = vb::LowInt32(bag.ReadLong("Value", 0));
  Sync();
}

// Uses the same names and defaults as ReadProperties for each property; Enabled and Locked are
// written without a default.
void ctlText::WriteProperties(toolkit::PropertyBag& bag) const {
  bag.WriteProperty("Alignment", int64_t{edit_.alignment}, int64_t{0});
  bag.WriteProperty("BackColor", int64_t{edit_.backColor}, int64_t{0x80000005});
  bag.WriteProperty("Enabled", enabled_);
  bag.WriteProperty("Font", edit_.font, kAmbientFont);
  bag.WriteProperty("ForeColor", int64_t{edit_.foreColor}, int64_t{0x80000008});
  bag.WriteProperty("Locked", locked_);
  bag.WriteProperty("MaxLength", int64_t{edit_.maxLength}, int64_t{0});
  bag.WriteProperty("PasswordChar", edit_.passwordChar, std::string());
  bag.WriteProperty("SelStart", int64_t{edit_.selStart}, int64_t{0});
  bag.WriteProperty("SelText", SelText(), std::string());
  bag.WriteProperty("SelLength", int64_t{edit_.selLength}, int64_t{0});
  bag.WriteProperty("Text", text_, std::string());
  bag.WriteProperty("ToolTipText", edit_.toolTipText, std::string());
  bag.WriteProperty("BorderColor", int64_t{borderColor_}, int64_t{12230304});
  bag.WriteProperty("BorderColorOver", int64_t{borderColorFocus_}, int64_t{8151898});
  bag.WriteProperty("Transparent", int64_t{transparent_}, int64_t{0});
  bag.WriteProperty("Style", int64_t{style_}, int64_t{0});
  bag.WriteProperty("BackColor", int64_t{backColor_}, int64_t{16777215});
  bag.WriteProperty("ProgressColor", int64_t{progressColor_}, int64_t{0});
  bag.WriteProperty("Max", int64_t{max_}, int64_t{100});
  bag.WriteProperty("Min", int64_t{min_}, int64_t{0});
  bag.WriteProperty("Value", int64_t{value_}, int64_t{0});
}

}  // namespace controls
