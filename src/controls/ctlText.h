// The owner-drawn text and progress field: one line of text over a face in
// one of twelve styles, with a progress fill that grows with Value
// (ctlText_paint.cpp). Editing goes through a hidden single-line edit box
// ("MyTxt") that a click lays over the face; Enter or a loss of focus hides
// it again. The edit box is a model here (EditBoxState); the window adapter
// mirrors it with a real entry and feeds its events back in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/draw/gdi.h"
#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_propertybag.h"

namespace controls {

struct EditBoxState {
  std::string name = "MyTxt";
  bool visible = false;
  bool hasFocus = false;
  bool wantFocus = false;  // a focus request the window adapter carries out
  std::string text;
  int32_t alignment = 0;  // 0 left, 1 right, 2 centre
  uint32_t backColor = 0x80000005;
  uint32_t foreColor = 0x80000008;
  gdi::Font font;
  int32_t maxLength = 0;
  std::string passwordChar;
  int32_t selStart = 0;
  int32_t selLength = 0;
  std::string toolTipText;
  bool locked = false;
  bool enabled = false;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class ctlText : public toolkit::UserControl {
 public:
  ctlText();
  ~ctlText() override;

  // Events (raised from the edit box's events).
  std::function<void()> Change;
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int16_t& keyAscii)> KeyPress;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y)> MouseMove;
  // Called whenever the edit box's state changed (the adapter mirrors it).
  std::function<void()> EditBoxSync;

  int32_t Value() const { return value_; }
  void SetValue(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  int32_t min() const { return min_; }
  void Setmin(int32_t v);
  int32_t Alignment() const { return edit_.alignment; }
  void SetAlignment(int32_t v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  uint8_t Transparent() const { return transparent_; }
  // A byte: only the low 8 bits are kept (256 stores 0).
  void SetTransparent(int64_t v);
  int32_t Style() const { return style_; }
  void SetStyle(int32_t v);
  uint32_t ProgressColor() const { return progressColor_; }
  void SetProgressColor(uint32_t c);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t c);
  const gdi::Font& Font() const { return edit_.font; }
  void SetFont(const gdi::Font& f);
  // The edit box's text colour (the disabled look changes it); the face's
  // text is drawn in the colour last given to SetForeColor.
  uint32_t ForeColor() const { return edit_.foreColor; }
  void SetForeColor(uint32_t c);
  bool Locked() const { return locked_; }
  void SetLocked(bool on);
  int32_t maxLength() const { return edit_.maxLength; }
  void SetmaxLength(int32_t v);
  const std::string& PasswordChar() const { return edit_.passwordChar; }
  void SetPasswordChar(const std::string& c);
  int32_t SelStart() const { return edit_.selStart; }
  void SetSelStart(int32_t v);
  int32_t SelLength() const { return edit_.selLength; }
  void SetSelLength(int32_t v);
  std::string SelText() const;
  void SetSelText(const std::string& t);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& t);
  const std::string& ToolTipText() const { return edit_.toolTipText; }
  void SetToolTipText(const std::string& t);
  uint32_t BorderColor() const { return borderColor_; }
  void SetBorderColor(uint32_t c);
  uint32_t BorderColorFocus() const { return borderColorFocus_; }
  void SetBorderColorFocus(uint32_t c);

  const EditBoxState& EditBox() const { return edit_; }

  // Design-time life.
  void InitProperties();
  void ReadProperties(const toolkit::PropertyBag& bag);
  void WriteProperties(toolkit::PropertyBag& bag) const;

  // The whole repaint (face, progress, border, edit box placement, text,
  // see-through blend).
  void Repaint();
  uint64_t RepaintCount() const { return repaints_; }

  // The control's own window.
  void OnClick() override;
  void OnLostFocus() override;
  void OnExitFocus() override;
  void OnAccessKeyPress(int keyAscii) override;
  void OnResize(int32_t width, int32_t height) override;
  void OnShow() override { Repaint(); }
  // The edit box's events.
  void OnEditChange(const std::string& text);
  void OnEditClick();
  void OnEditDblClick();
  // Returns the key code as the host left it (0 = swallowed).
  int OnEditKeyPress(int keyAscii);
  void OnEditMouseMove(int button, int shift, double x, double y);
  void OnEditGotFocus();
  void OnEditLostFocus();

 private:
  void BorderRepaint(uint32_t color);
  void HideEditBox();
  void Sync() {
    if (EditBoxSync) EditBoxSync();
  }
  std::string ShownText() const;

  int32_t style_ = 0;
  uint32_t backColor_ = 0xFFFFFF;
  uint32_t progressColor_ = 0;
  uint8_t transparent_ = 0;
  std::string text_;
  uint32_t borderColor_ = 12230304;
  uint32_t borderColorFocus_ = 0;
  uint32_t foreColor_ = 0;
  bool enabled_ = false;
  bool locked_ = false;
  int32_t value_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  EditBoxState edit_;
  uint64_t repaints_ = 0;
};

}  // namespace controls
