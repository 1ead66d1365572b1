// The row store of the settings list: an ordered sequence of rows addressed
// by index (0 .. ListCount - 1) and by their fixed key, the selected row and
// the repaint switch. No drawing and no toolkit here: the settings catalogue,
// the composition and the presets use it headless; the list control
// (ctlListbox) derives from it and fills in the refresh hooks.
//
// Look-ups by key compare the key with each row's ListKey exactly (same bytes,
// case counts, nothing trimmed) in index order; the first equal row wins.
// The members here only store and fetch: they never raise ValueChange.
//
// Flags crossing the interface are plain bools here (true is the -1 of the
// classic 16-bit flag).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ports/settings_reader.h"
#include "platform/pictureio/stdpicture.h"

namespace listcontrol {

// The editor kind of a row.
enum ModeStyle : int32_t {
  ModeStyleText = 0,
  ModeStyleCombo = 1,
  ModeStyleColor = 2,
  ModeStyleFile = 3,
  ModeStyleFolder = 4,
  ModeStyleButton = 7,
  ModeStyleSeparator = 9,
  ModeStyleDirList = 11,
  ModeStyleHeader = 100,
};

inline constexpr const char* kDefaultFileFilter = "All Files|*.*";

// One row, fields in their record order.
struct ListItem {
  std::string Text{};
  std::string TextComment{};
  std::string TextOther{};
  std::string Path{};
  int32_t Value = 0;
  int32_t PBStartPoint = 0;
  int32_t PBEndPoint = 0;
  int32_t PBMax = 100;
  toolkit::StdPicture Image;  // shared with the caller
  bool ProgressBar = false;
  bool ProgressBarPoint = false;
  bool ShowTextComment = false;
  int32_t SelectThumbPictureType = 0;
  bool ItemChecked = false;
  std::string Title{};
  std::string ComboBoxItems{};
  bool Enable = true;
  std::string ListKey{};
  int32_t ModeStyle = ModeStyleText;
  std::string SelectFileFilter = kDefaultFileFilter;
  bool SelectFileClear = false;
  std::string Key;
  int32_t BackColor = -1;  // OLE colour; -1 = the list's ItemColor
};

// The arguments of AddItem, in AddItem's own order (which is not the field
// order of ListItem: the three progress numbers follow ItemChecked and
// ProgressBarPoint follows them). Key and text come first; name the other
// fields that differ from the defaults:
//   list.AddItem({.ListKey = "ImageSize", .Text = "240x240", .Title = "...",
//                 .ComboBoxItems = "...", .ModeStyle = listcontrol::ModeStyleCombo});
struct AddItemArgs {
  // {} on the fields without another default: a designated initializer may
  // leave any field out, and GCC 12 then warns of those with no initializer
  // of their own (-Wmissing-field-initializers).
  std::string ListKey{};
  std::string Text{};
  std::string TextComment{};
  std::string TextOther{};
  std::string Path{};
  toolkit::StdPicture Image{};
  bool ProgressBar = false;
  bool ShowTextComment = false;
  int32_t SelectThumbPictureType = 0;
  bool ItemChecked = false;
  int32_t PBStartPoint = 0;
  int32_t PBEndPoint = 0;
  int32_t PBMax = 100;
  bool ProgressBarPoint = false;
  std::string Title{};
  std::string ComboBoxItems{};
  bool Enable = true;
  int32_t ModeStyle = ModeStyleText;
  std::string SelectFileFilter = kDefaultFileFilter;
  bool SelectFileClear = false;
  int32_t BackColor = -1;
};

// Splits a choice list at every "|" (empty pieces count; "" gives one empty
// piece, callers test for the empty list first).
std::vector<std::string_view> SplitChoices(std::string_view items);

// The conversion of a value text to a 32-bit integer used by the Value and
// ComboListIndexFromKey writes: a decimal number (blanks around it allowed),
// rounded half to even; false for a text that is not a number or does not
// fit.
bool ParseWholeNumber(std::string_view text, int32_t& out);

class ListStore : public ports::SettingsReader {
 public:
  ListStore() = default;
  ListStore(const ListStore&) = delete;
  ListStore& operator=(const ListStore&) = delete;
  ~ListStore() override = default;

  // Events. The list position and count are passed by value (copies of the
  // control's own values at the time of the event).
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int16_t keyCode, int16_t shift)> KeyUp;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y, int32_t& index)> MouseMove;
  std::function<void(int16_t& button, int16_t& shift, float& x, float& y, int32_t& index)> MouseUp;
  std::function<void(int16_t keyCode, int16_t shift)> KeyDown;
  std::function<void(int32_t listIndex, int32_t listCount)> ItemChange;
  std::function<void(int32_t listIndex, int32_t listCount)> ValueChange;

  // Row management.
  void AddItem(AddItemArgs args);
  void Clear();
  void RemoveItem(int32_t Index);
  int32_t ListCount() const { return static_cast<int32_t>(rows_.size()); }
  int32_t ListIndex() const { return listIndex_; }
  void SetListIndex(int32_t value);

  // The repaint switch (the control's Refresh property). Setting it runs
  // the refresh hooks unconditionally (see OnRefreshSet).
  bool Refresh() const { return refresh_; }
  void SetRefresh(bool on);

  // Row members by index. Index -1 (or any index that is not a row) reads
  // the empty value and writes nothing.
  std::string List(int32_t Index) const;
  void SetList(int32_t Index, std::string Value);
  std::string ListComment(int32_t Index) const;
  void SetListComment(int32_t Index, std::string Value);
  std::string ListOther(int32_t Index) const;
  void SetListOther(int32_t Index, std::string Value);
  std::string SelectedPath(int32_t Index) const;
  void SetSelectedPath(int32_t Index, std::string Value);
  std::string Value(int32_t Index) const;
  void SetValue(int32_t Index, std::string_view Value);
  int32_t ValueStartPoint(int32_t Index) const;
  void SetValueStartPoint(int32_t Index, int32_t Value);
  int32_t ValueEndPoint(int32_t Index) const;
  void SetValueEndPoint(int32_t Index, int32_t Value);
  int32_t ValueMax(int32_t Index) const;
  void SetValueMax(int32_t Index, int32_t Value);
  toolkit::StdPicture ListImage(int32_t Index) const;
  void SetListImage(int32_t Index, toolkit::StdPicture Value);
  bool ListIndexChecked(int32_t Index) const;
  void SetListIndexChecked(int32_t Index, bool Value);
  std::string titletext(int32_t Index) const;
  void Settitletext(int32_t Index, std::string Value);
  bool ItemEnabled(int32_t Index) const;
  void SetItemEnabled(int32_t Index, bool Value);
  int32_t ItemMode(int32_t Index) const;
  void SetItemMode(int32_t Index, int32_t Value);
  std::string FileFilter(int32_t Index) const;
  void SetFileFilter(int32_t Index, std::string Value);
  bool FileClear(int32_t Index) const;
  void SetFileClear(int32_t Index, bool Value);
  std::string Key(int32_t Index) const;
  void SetKey(int32_t Index, std::string Value);

  // Row members by key (matched against ListKey).
  std::string ListFromKey(std::string_view key) const override;
  void SetListFromKey(std::string_view key, std::string Value);
  std::string TextFromKey(std::string_view key) const { return ListFromKey(key); }
  void SetTextFromKey(std::string_view key, std::string Value) { SetListFromKey(key, std::move(Value)); }
  std::string TextCommentFromKey(std::string_view key) const;
  void SetTextCommentFromKey(std::string_view key, std::string Value);
  std::string OtherTextFromKey(std::string_view key) const;
  void SetOtherTextFromKey(std::string_view key, std::string Value);
  std::string PathFromKey(std::string_view key) const;
  void SetPathFromKey(std::string_view key, std::string Value);
  std::string TitleTextFromKey(std::string_view key) const override;
  void SetTitleTextFromKey(std::string_view key, std::string Value);
  std::string ComboItemFromKey(std::string_view key) const;
  void SetComboItemFromKey(std::string_view key, std::string Value);
  bool ItemEnabledFromKey(std::string_view key) const;
  void SetItemEnabledFromKey(std::string_view key, bool Value);
  std::string ComboListIndexFromKey(std::string_view key) const override;
  void SetComboListIndexFromKey(std::string_view key, std::string_view Value);
  // The one read that repaints (runs the refresh step when the row is a
  // choice row).
  std::string ComboListCountFromKey(std::string_view key);

  // Read access to a whole row for the painter and the editors; nullptr for
  // an index that is not a row. Never keep the pointer across a refresh.
  const ListItem* Row(int32_t Index) const;
  // The index of the first row with this ListKey, or -1.
  int32_t FindKey(std::string_view key) const;

  // How many refresh steps ran with Refresh on (tests, hosts).
  uint64_t RefreshStepCount() const { return refreshSteps_; }

 protected:
  // The refresh step: with Refresh on, hide the editors when asked, then
  // recompute the scroll range and repaint. The store alone only counts.
  void RefreshStep(bool hideEditors);
  // Hooks for the control.
  virtual void OnRefresh(bool /*hideEditors*/) {}
  // RemoveItem moves the scroll position up one row before rows move.
  virtual void OnRemoveScroll() {}
  // A ListIndex write brings the row into view before the refresh step.
  virtual void OnBringIntoView() {}
  // Setting Refresh: always recompute and repaint.
  virtual void OnRefreshSet() {}

  ListItem* MutableRow(int32_t Index);
  // Direct selection store (hover selection, clicks): no bringing into view.
  void StoreListIndex(int32_t value) { listIndex_ = value; }
  void RaiseItemChange();
  // Direct store of the repaint switch (the property bag's load path).
  void StoreRefresh(bool on) { refresh_ = on; }

 public:
  // A number that names a row for its whole life (rows move when an earlier
  // one is removed); 0 for an index that is not a row.
  uint64_t RowSerial(int32_t Index) const;
  // The index of the row with this serial, -1 when it is gone.
  int32_t IndexOfSerial(uint64_t serial) const;

 private:
  const ListItem* RowByKey(std::string_view key) const;
  template <typename F>
  void WriteByKey(std::string_view key, F&& store);
  template <typename F>
  void WriteByIndex(int32_t Index, F&& store);

  std::vector<ListItem> rows_;
  std::vector<uint64_t> serials_;  // parallel to rows_
  uint64_t nextSerial_ = 1;
  int32_t listIndex_ = -1;
  bool refresh_ = true;
  uint64_t refreshSteps_ = 0;
};

}  // namespace listcontrol
