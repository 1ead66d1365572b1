// The settings list control: the row store (list_store.h) shown as an
// owner-drawn list with a title column, per-kind cells, twelve looks, its own
// scroll gutter beside a hosted scroll bar, and in-place editors.
//
// Layers, as in the other owner-drawn controls:
//   - this model: properties, view state (scroll offset and range, gutter,
//     hit tests, keys, pointer tracking) and the editing rules; it runs
//     without a display;
//   - the painter (ctlListbox_paint.cpp): DrawList into the control's own
//     picture through the device layer;
//   - the window adapter (listbox_gtk.h): shows the picture, places the
//     hosted scroll bar, feeds input in. The in-place editors and the
//     pickers are ports (platform/ports/), so tests drive them headless.
//
// Repaint rule: a property set or a row change repaints only while Refresh
// is on (recompute the scroll range, then DrawList); setting Refresh or
// Enabled always does. Every refresh may run the event pump (through the
// host): never hold a row pointer across one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ctlScrollbar.h"
#include "listcontrol/list_dialogs.h"
#include "listcontrol/list_store.h"
#include "platform/draw/gdi.h"
#include "platform/ports/child_editors.h"
#include "platform/ports/pickers.h"
#include "platform/toolkit/toolkit_control.h"
#include "platform/toolkit/toolkit_propertybag.h"

namespace dragdrop {
struct DataObject;
}

namespace listcontrol {

// OLE colours used as defaults.
inline constexpr uint32_t kSysHighlight = 0x8000000D;
inline constexpr uint32_t kSysHighlightText = 0x8000000E;
inline constexpr uint32_t kSysButtonFace = 0x8000000F;
inline constexpr uint32_t kSysButtonText = 0x80000012;

// The appearance properties with the values a new control gets.
struct ListProperties {
  int32_t TextEffect = 0;
  int32_t Style = 0;
  bool ThumbBlack = false;
  bool Enabled = true;
  bool ShowFocus = false;
  bool ShowSegmentationLine = false;
  bool ShowListTip = false;
  bool ShowHighlight = true;
  bool ItemBack = true;
  bool ShowGridLine = true;
  bool Editable = false;
  bool ShowCheckBox = false;
  bool HoverSelection = false;
  int32_t ProgressBarHeight = 5;
  int32_t ProgressBarStyle = 0;
  int32_t TitleStyle = 0;
  int32_t BorderStyle = 0;
  bool ShowBorder = true;
  int32_t TextAlign = 0;
  uint32_t ForeColor = kSysButtonText;
  uint32_t ForeColorSelected = kSysHighlightText;
  uint32_t TextEffectColor = 0x00FFFFFF;
  uint32_t BorderColor = 0x00C0C0C0;
  uint32_t BackColor = 0x00FFFFFF;
  uint32_t ItemColor = 0x00FFFFFF;
  uint32_t GridLineColor = kSysButtonFace;
  uint32_t SegmentationLineColor = 0x00400000;
  uint32_t ItemColorPressed = kSysHighlight;
  uint32_t ProgressBarPointColor = 0x000000FF;
  uint32_t ProgressBarColor = 0x00FF0000;
  toolkit::PictureRef PictureImage;
  toolkit::PictureRef PictureVideo;
  toolkit::PictureRef PictureAudio;
  toolkit::PictureRef PictureOther;
  toolkit::PictureRef PictureCheckBox;
  int32_t ItemHeight = 25;
  int32_t TitleWidth = 64;
  toolkit::PictureRef DefaultImage;
  std::string ListTipText;
  std::string DefaultText;
  uint8_t Transparent = 0;
  int32_t padding = 8;
};

// The font a new control's surface has.
gdi::Font DefaultListFont();
// A font as the editors take it.
ports::EditorFont EditorFontOf(const gdi::Font& f);

// Where the hosted scroll bar lies (client pixels) and whether it shows.
struct ScrollbarPlacement {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  bool operator==(const ScrollbarPlacement&) const = default;
};

// Gutter states of DrawList.
inline constexpr int32_t kGutterNormal = 1;
inline constexpr int32_t kGutterPressed = 3;

class ctlListbox : public toolkit::UserControl, public ListStore {
 public:
  ctlListbox();
  ~ctlListbox() override;

  // ---- ports ----------------------------------------------------------
  // The in-place editors and the pickers (the list works without them: no
  // editor opens, a picker counts as cancelled).
  void SetEditors(ports::ChildEditors* editors);
  void SetPickers(ports::Pickers* pickers) { pickers_ = pickers; }
  // The window the pickers belong to (the host form).
  void SetOwnerWindow(ports::OwnerWindow owner) { owner_ = owner; }

  // Further events (the row events are in ListStore).
  std::function<void(const dragdrop::DataObject& data, int32_t effect, int16_t button, int16_t shift, float x,
                     float y)>
      OLEDragDrop;
  // The hosted scroll bar moved or was shown or hidden (the adapter mirrors it).
  std::function<void()> ScrollbarPlacementChanged;

  // ---- properties --------------------------------------------------------
  const ListProperties& Properties() const { return p_; }
  int32_t TextEffect() const { return p_.TextEffect; }
  void SetTextEffect(int32_t v);
  int32_t Style() const { return p_.Style; }
  void SetStyle(int32_t v);
  bool ThumbBlack() const { return p_.ThumbBlack; }
  void SetThumbBlack(bool v);
  bool Enabled() const { return p_.Enabled; }
  void SetEnabled(bool v);
  bool ShowFocus() const { return p_.ShowFocus; }
  void SetShowFocus(bool v);
  bool ShowSegmentationLine() const { return p_.ShowSegmentationLine; }
  void SetShowSegmentationLine(bool v);
  bool ShowListTip() const { return p_.ShowListTip; }
  void SetShowListTip(bool v);
  bool ShowHighlight() const { return p_.ShowHighlight; }
  void SetShowHighlight(bool v);
  bool ItemBack() const { return p_.ItemBack; }
  void SetItemBack(bool v);
  bool ShowGridLine() const { return p_.ShowGridLine; }
  void SetShowGridLine(bool v);
  bool Editable() const { return p_.Editable; }
  void SetEditable(bool v);
  bool ShowCheckBox() const { return p_.ShowCheckBox; }
  void SetShowCheckBox(bool v);
  bool HoverSelection() const { return p_.HoverSelection; }
  void SetHoverSelection(bool v);
  int32_t ProgressBarHeight() const { return p_.ProgressBarHeight; }
  void SetProgressBarHeight(int32_t v);
  int32_t ProgressBarStyle() const { return p_.ProgressBarStyle; }
  void SetProgressBarStyle(int32_t v);
  int32_t TitleStyle() const { return p_.TitleStyle; }
  void SetTitleStyle(int32_t v);
  int32_t BorderStyle() const { return p_.BorderStyle; }
  void SetBorderStyle(int32_t v);
  bool ShowBorder() const { return p_.ShowBorder; }
  void SetShowBorder(bool v);
  int32_t TextAlign() const { return p_.TextAlign; }
  void SetTextAlign(int32_t v);
  const gdi::Font& Font() const { return Surface().Font(); }
  void SetFont(const gdi::Font& f);
  uint32_t ForeColor() const { return p_.ForeColor; }
  void SetForeColor(uint32_t v);
  uint32_t ForeColorSelected() const { return p_.ForeColorSelected; }
  void SetForeColorSelected(uint32_t v);
  uint32_t TextEffectColor() const { return p_.TextEffectColor; }
  void SetTextEffectColor(uint32_t v);
  uint32_t BorderColor() const { return p_.BorderColor; }
  void SetBorderColor(uint32_t v);
  uint32_t BackColor() const { return p_.BackColor; }
  void SetBackColor(uint32_t v);
  uint32_t ItemColor() const { return p_.ItemColor; }
  void SetItemColor(uint32_t v);
  uint32_t GridLineColor() const { return p_.GridLineColor; }
  void SetGridLineColor(uint32_t v);
  uint32_t SegmentationLineColor() const { return p_.SegmentationLineColor; }
  void SetSegmentationLineColor(uint32_t v);
  uint32_t ItemColorPressed() const { return p_.ItemColorPressed; }
  void SetItemColorPressed(uint32_t v);
  uint32_t ProgressBarPointColor() const { return p_.ProgressBarPointColor; }
  void SetProgressBarPointColor(uint32_t v);
  uint32_t ProgressBarColor() const { return p_.ProgressBarColor; }
  void SetProgressBarColor(uint32_t v);
  const toolkit::PictureRef& PictureImage() const { return p_.PictureImage; }
  void SetPictureImage(toolkit::PictureRef v);
  const toolkit::PictureRef& PictureVideo() const { return p_.PictureVideo; }
  void SetPictureVideo(toolkit::PictureRef v);
  const toolkit::PictureRef& PictureAudio() const { return p_.PictureAudio; }
  void SetPictureAudio(toolkit::PictureRef v);
  const toolkit::PictureRef& PictureOther() const { return p_.PictureOther; }
  void SetPictureOther(toolkit::PictureRef v);
  const toolkit::PictureRef& PictureCheckBox() const { return p_.PictureCheckBox; }
  void SetPictureCheckBox(toolkit::PictureRef v);
  int32_t ItemHeight() const { return p_.ItemHeight; }
  void SetItemHeight(int32_t v);
  int32_t TitleWidth() const { return p_.TitleWidth; }
  void SetTitleWidth(int32_t v);
  const toolkit::PictureRef& DefaultImage() const { return p_.DefaultImage; }
  void SetDefaultImage(toolkit::PictureRef v);
  const std::string& ListTipText() const { return p_.ListTipText; }
  void SetListTipText(std::string v);
  const std::string& DefaultText() const { return p_.DefaultText; }
  void SetDefaultText(std::string v);
  uint8_t Transparent() const { return p_.Transparent; }
  // A byte: only the low 8 bits are kept.
  void SetTransparent(int64_t v);
  int32_t padding() const { return p_.padding; }
  void Setpadding(int32_t v);

  // Design-time life: the property bag (its defaults differ from the
  // constructor's; reading applies no palette and repaints nothing).
  void ReadProperties(const toolkit::PropertyBag& bag, const gdi::Font& ambientFont);
  void WriteProperties(toolkit::PropertyBag& bag, const gdi::Font& ambientFont) const;
  // The text of the About box.
  static std::string AboutText();

  // ---- scrolling and view state ------------------------------------------
  int32_t ScrollOffset() const { return scrollOffset_; }
  int32_t ScrollMax() const { return scrollMax_; }
  int32_t GutterWidth() const { return gutterWidth_; }
  int32_t TipBarHeight() const { return tipBarHeight_; }
  bool GutterPressed() const { return gutterPressed_; }
  int16_t GutterPart() const { return gutterPart_; }
  int32_t CheckBoxSize() const { return checkBoxSize_; }
  controls::ctlScrollbar& Scrollbar1() { return scrollbar_; }
  const ScrollbarPlacement& Scrollbar1Placement() const { return barPlace_; }
  // The gutter repeat timer's current interval (0 when it does not run).
  uint32_t RepeatInterval() const;

  void Scroll(int32_t value);
  // Freezes (true) or thaws (false) the showing of a list's picture; one
  // list at a time. Thawing repaints it.
  static void LockControl(ctlListbox& objX, bool cLock);
  bool ShowingFrozen() const { return frozen_; }

  // Recomputes the scroll range (and runs the event pump once).
  void UpdateScrollRange();
  // Paints the whole control into its picture and shows it.
  void DrawList(int32_t gutterState);
  // UpdateScrollRange, then DrawList(normal).
  void RefreshNow();
  uint64_t PaintCount() const { return paints_; }
  // The row under a client point (-1 for none), as the pointer handlers
  // count it: round(y + ScrollOffset) \ ItemHeight.
  int32_t RowAt(double y) const;

  // ---- editing -------------------------------------------------------------
  void HideEditors();
  // Choice list of a row's ComboBoxItems as the choice editor shows it.
  static std::vector<std::string> ChoiceList(const std::string& comboBoxItems);
  // Choice list of a directory-list row: "|"-separated choices, or for
  // "#WINDOWS#" the listing of the system folder (the working folder here,
  // as no such folder exists; folders in square brackets).
  static std::vector<std::string> DirectoryChoices(const std::string& comboBoxItems);
  // The row the open editor (or the last dialog) works on, -1 for none.
  int32_t EditRow() const;

  // ---- input (fed by the window adapter) ----------------------------------
  void OnMouseDown(int button, int shift, double x, double y) override;
  void OnMouseUp(int button, int shift, double x, double y) override;
  void OnMouseMove(int buttons, int shift, double x, double y) override;
  void OnClick() override;
  void OnDblClick() override;
  void OnKeyDown(int keyCode, int shift) override;
  void OnKeyUp(int keyCode, int shift) override;
  void OnResize(int32_t width, int32_t height) override;
  void OnWindowPaint() override;
  void OnShow() override;
  // The pointer wheel: `steps` notches (negative toward the first row), three
  // rows a notch, through the hosted bar as if it had been moved.
  void OnWheel(double steps);
  void OnDrop(const dragdrop::DataObject& data, int32_t effect, int16_t button, int16_t shift, float x, float y);

 protected:
  // ListStore hooks.
  void OnRefresh(bool hideEditors) override;
  void OnRemoveScroll() override;
  void OnBringIntoView() override;
  void OnRefreshSet() override;

 private:
  friend class ListPainter;
  template <typename T>
  void SetStandard(T& field, T value, const char* name);
  void Repaint(int32_t gutterState);
  void SetBarValue(int32_t v);
  void SetBarMax(int32_t v);
  void OnBarChange();
  void PlaceScrollbar();
  void StartRepeat();
  void StopRepeat();
  void RepeatTick();
  void StepUp();
  void StepDown();
  bool InGutter(double x, double y) const;
  void StepChoice(int32_t releasedRow);
  void OpenEditor(int32_t row);
  void OpenTextEditor(int32_t row);
  void OpenChoiceEditor(int32_t row, const std::vector<std::string>& choices);
  void PickColour(int32_t row);
  void PickFolder(int32_t row);
  void PickFile(int32_t row);
  void CommitText(const std::string& text, bool always, bool raise, bool hide);
  void RaiseValueChange(int32_t row);
  int32_t TextHeightM() const;

  ListProperties p_;
  controls::ctlScrollbar scrollbar_;
  ScrollbarPlacement barPlace_;
  ports::ChildEditors* editors_ = nullptr;
  ports::Pickers* pickers_ = nullptr;
  ports::OwnerWindow owner_;

  int32_t scrollOffset_ = 0;
  int32_t scrollMax_ = 0;
  int32_t gutterWidth_ = 0;
  int32_t tipBarHeight_ = 0;
  bool gutterPressed_ = false;
  int16_t gutterPart_ = 0;
  int32_t gutterPressY_ = 0;
  uint32_t repeatInterval_ = 100;
  bool repeating_ = false;
  int32_t checkBoxSize_ = 12;
  bool frozen_ = false;
  uint64_t paints_ = 0;
  bool inPaint_ = false;

  // The row under the last release (for the double click).
  int32_t lastReleaseRow_ = -1;
  // Between a double click and the release that ends it.
  bool doubleClicked_ = false;
  // The row the open editor was opened on, by its serial (rows can move).
  uint64_t editSerial_ = 0;
};

// The colour conventions of value texts.
// Upper-case hexadecimal digits without leading zeros ("0" for 0).
std::string ColorToText(int64_t color);
// The last six characters, zero-padded on the left, as BB GG RR; a pair that
// is not hexadecimal leaves its byte as it was.
void SplitColorText(const std::string& text, uint8_t& red, uint8_t& green, uint8_t& blue);
// 0x00BBGGRR of a value text (a bad pair gives 0 for that channel).
uint32_t ColorFromText(const std::string& text);

// Sorts ascending by byte values (case counts), in place.
void cBubbleSort(std::vector<std::string>& inputArray);
// The font families of this machine, sorted by their bytes; built once.
const std::vector<std::string>& FontFamilies();

}  // namespace listcontrol
