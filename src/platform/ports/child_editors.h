// Child editors of an owner-drawn control: a single-line text entry and a
// choice editor (an entry with a drop-down list of choices) laid over the
// control at a rectangle of its client area. The control decides what a
// commit means; the editors only report what the user did.
//
// Reports: commit (Enter), cancel (Escape; the editor stays open, the
// control decides; an open drop-down list folds away), focus lost (the
// editor's text at that moment), a choice picked from the list (the
// editor's text is then that choice), a double click in the text entry,
// and for the choice editor the second press of a double click whose first
// click opened it (the field lies where that click was, so the press lands
// on the field, not on the control). Hiding an editor reports nothing. At
// most one editor of each kind is open; showing one again moves and refills
// it. An editor is opaque and never larger than the rectangle it is given.
//
// HeadlessChildEditors keeps the editors as plain state and lets tests act
// as the user; the window implementation is toolkit code
// (platform/toolkit/child_editors_gtk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>


namespace ports {

// The editors' font: face, size in points, weight and slant.
struct EditorFont {
  std::string name;
  double size = 9.0;
  bool bold = false;
  bool italic = false;
  bool operator==(const EditorFont&) const = default;
};

struct EditorRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const EditorRect&) const = default;
};

struct EditorCallbacks {
  std::function<void(const std::string& text)> commit;
  std::function<void()> cancel;
  std::function<void(const std::string& text)> focusLost;
  std::function<void(const std::string& text)> chosen;  // choice editor only
  std::function<void()> doubleClick;
};

// The size of a choice editor's drop-down list (pixels): at least as wide
// as the field and as its widest choice (with the room a row gives its text
// and, when the rows overflow, the scroll bar), at most `maxWidth` unless the
// field is wider; as tall as its rows up to `maxHeight` (whole rows), beyond
// which it scrolls. An empty list is one row tall.
struct DropDownSize {
  int32_t width = 0, height = 0;
  bool scrolls = false;
  bool operator==(const DropDownSize&) const = default;
};
struct DropDownMetrics {
  int32_t fieldWidth = 0;
  int32_t widestText = 0;    // the widest choice as the list draws it
  int32_t textPadding = 0;   // a row's room left and right of its text
  int32_t rowHeight = 1;
  int32_t scrollbarWidth = 0;
  int32_t maxWidth = 0;      // 0: no limit
  int32_t maxHeight = 0;     // 0: no limit
};
DropDownSize DropDownSizeFor(const DropDownMetrics& m, size_t rows);

class ChildEditors {
 public:
  virtual ~ChildEditors() = default;
  // Shows the text entry with `text` selected as a whole and gives it the
  // keyboard focus.
  virtual void ShowText(const EditorRect& rect, const EditorFont& font, const std::string& text,
                        EditorCallbacks callbacks) = 0;
  // Shows the choice editor with `text` in its field (also when it is not
  // among the choices) and its list dropped down; the focus stays where it
  // was until the user clicks into the field.
  virtual void ShowChoice(const EditorRect& rect, const EditorFont& font, const std::string& text,
                          const std::vector<std::string>& choices, EditorCallbacks callbacks) = 0;
  virtual void HideText() = 0;
  virtual void HideChoice() = 0;
  virtual bool TextVisible() const = 0;
  virtual bool ChoiceVisible() const = 0;
  // The font of both editors, open or not.
  virtual void SetFont(const EditorFont& font) = 0;
  // The height the choice editor takes for a font (pixels).
  virtual int32_t ChoiceHeight(const EditorFont& font) const = 0;
};

class HeadlessChildEditors : public ChildEditors {
 public:
  struct Editor {
    bool visible = false;
    bool focused = false;
    EditorRect rect;
    EditorFont font;
    std::string text;
    std::vector<std::string> choices;  // choice editor
    bool listShown = false;            // choice editor
    EditorCallbacks callbacks;
  };

  void ShowText(const EditorRect& rect, const EditorFont& font, const std::string& text,
                EditorCallbacks callbacks) override;
  void ShowChoice(const EditorRect& rect, const EditorFont& font, const std::string& text,
                  const std::vector<std::string>& choices, EditorCallbacks callbacks) override;
  void HideText() override;
  void HideChoice() override;
  bool TextVisible() const override { return text_.visible; }
  bool ChoiceVisible() const override { return choice_.visible; }
  void SetFont(const EditorFont& font) override;
  int32_t ChoiceHeight(const EditorFont& font) const override;

  const Editor& Text() const { return text_; }
  const Editor& Choice() const { return choice_; }
  uint64_t ShowCount() const { return shows_; }

  // The user's actions on the open editor (nothing happens on a hidden one).
  void TypeText(const std::string& text);    // replaces the text entry's text
  void TypeChoice(const std::string& text);  // replaces the choice field's text
  void PressEnterInText();
  void PressEnterInChoice();
  void PressEscapeInText();
  void TextLosesFocus();
  void ChoiceLosesFocus();
  void PickChoice(size_t index);  // closes the list; the field takes the choice
  void DoubleClickText();
  // The second press of a double click on the field the first one opened.
  void DoubleClickChoice();
  void FocusChoice() { choice_.focused = choice_.visible; }

 private:
  Editor text_, choice_;
  uint64_t shows_ = 0;
};

}  // namespace ports
