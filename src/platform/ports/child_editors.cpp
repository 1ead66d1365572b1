#include "platform/ports/child_editors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ports {

// Rows are clamped to 1..2^20 and the row height to at least 1; the math runs in 64 bits before
// clamping to INT32_MAX. For 30 rows of 20 with maxHeight 250: 600 > 250, so it scrolls with 12
// rows, 240 tall.
DropDownSize DropDownSizeFor(const DropDownMetrics& m, size_t rows) {
  DropDownSize size;
  const int64_t rowHeight = std::max<int32_t>(1, m.rowHeight);
  const int64_t shown = std::max<int64_t>(1, static_cast<int64_t>(std::min<size_t>(rows, 1u << 20)));
  int64_t height = shown * rowHeight;
  if (m.maxHeight > 0 && height > m.maxHeight) {
    size.scrolls = true;
    // At least one row is kept, so a maxHeight smaller than a row still gives one row's height.
    height = std::max<int64_t>(1, m.maxHeight / rowHeight) * rowHeight;
  }
  int64_t width = int64_t{std::max(0, m.widestText)} + std::max(0, m.textPadding);
  if (size.scrolls) width += std::max(0, m.scrollbarWidth);
  if (m.maxWidth > 0) width = std::min<int64_t>(width, m.maxWidth);
  // The field width wins over maxWidth: a field of 300 with maxWidth 200 gives 300.
  width = std::max<int64_t>({width, m.fieldWidth, 1});
  size.width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  size.height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
  return size;
}

// Replaces any earlier callbacks, so later reports go to the newest caller.
void HeadlessChildEditors::ShowText(const EditorRect& rect, const EditorFont& font, const std::string& text,
                                    EditorCallbacks callbacks) {
  text_.visible = true;
  text_.focused = true;
  text_.rect = rect;
  text_.font = font;
  text_.text = text;
  text_.callbacks = std::move(callbacks);
  ++shows_;
}

// Unlike the text entry it starts unfocused; only TypeChoice or FocusChoice focus it, and only
// then can focus loss report.
void HeadlessChildEditors::ShowChoice(const EditorRect& rect, const EditorFont& font, const std::string& text,
                                      const std::vector<std::string>& choices, EditorCallbacks callbacks) {
  choice_.visible = true;
  choice_.focused = false;
  choice_.rect = rect;
  choice_.font = font;
  choice_.text = text;
  choice_.choices = choices;
  choice_.listShown = true;
  choice_.callbacks = std::move(callbacks);
  ++shows_;
}

// Clearing focus here means a later TextLosesFocus reports nothing for a hidden editor.
void HeadlessChildEditors::HideText() {
  text_.visible = false;
  text_.focused = false;
}

void HeadlessChildEditors::HideChoice() {
  choice_.visible = false;
  choice_.focused = false;
  choice_.listShown = false;
}

void HeadlessChildEditors::SetFont(const EditorFont& font) {
  text_.font = font;
  choice_.font = font;
}

// Points become pixels at 96 per inch: 9 pt is 12 px, times 1.2 is 14.4, rounded to 14, plus 6
// gives 20.
int32_t HeadlessChildEditors::ChoiceHeight(const EditorFont& font) const {
  // About the line height of the font (1.2 em) and a little room above and
  // below.
  return static_cast<int32_t>(std::lround(font.size * 96.0 / 72.0 * 1.2)) + 6;
}

void HeadlessChildEditors::TypeText(const std::string& text) {
  // Typing reports nothing; the text waits for Enter, focus loss or a pick.
  if (text_.visible) text_.text = text;
}

void HeadlessChildEditors::TypeChoice(const std::string& text) {
  if (!choice_.visible) return;
  choice_.focused = true;  // typing needs a click into the field first
  choice_.text = text;
}

namespace {
// Callbacks are copied before the call: a handler may reopen the editor and
// replace them.
void Report(const std::function<void(const std::string&)>& f, const std::string& text) {
  // An empty function is skipped.
  if (auto copy = f) copy(text);
}
}  // namespace

void HeadlessChildEditors::PressEnterInText() {
  if (text_.visible) Report(text_.callbacks.commit, text_.text);
}

void HeadlessChildEditors::PressEnterInChoice() {
  if (choice_.visible) Report(choice_.callbacks.commit, choice_.text);
}

void HeadlessChildEditors::PressEscapeInText() {
  if (!text_.visible) return;
  // Cancel leaves the editor open; hiding it is the handler's choice.
  if (auto copy = text_.callbacks.cancel) copy();
}

void HeadlessChildEditors::TextLosesFocus() {
  // The flag is cleared before the report, so a handler that leads to a second focus loss does not
  // report twice.
  if (!text_.focused) return;
  text_.focused = false;
  Report(text_.callbacks.focusLost, text_.text);
}

void HeadlessChildEditors::ChoiceLosesFocus() {
  if (!choice_.focused) return;
  choice_.focused = false;
  Report(choice_.callbacks.focusLost, choice_.text);
}

void HeadlessChildEditors::PickChoice(size_t index) {
  // An index past the list is ignored; the list closes and the field takes the choice before
  // `chosen` is reported.
  if (!choice_.visible || index >= choice_.choices.size()) return;
  choice_.text = choice_.choices[index];
  choice_.listShown = false;
  Report(choice_.callbacks.chosen, choice_.text);
}

void HeadlessChildEditors::DoubleClickChoice() {
  if (!choice_.visible) return;
  if (auto copy = choice_.callbacks.doubleClick) copy();
}

void HeadlessChildEditors::DoubleClickText() {
  if (!text_.visible) return;
  if (auto copy = text_.callbacks.doubleClick) copy();
}

}  // namespace ports
