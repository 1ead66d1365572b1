/*
 * Keeps the rows in rows_ with a parallel serials_ vector, which AddItem, RemoveItem and Clear
 * change together so RowSerial and IndexOfSerial stay in step. Changes go through RefreshStep.
 * Adding, removing and clearing pass true to hide the editors and then raise ItemChange; field
 * writes pass false. The macro-made accessors find a row through Row or MutableRow; a missing row
 * reads the field type's default-constructed value and takes no writes. Key look-ups scan linearly
 * and take the first row whose ListKey equals the key.
 */
#include "listcontrol/list_store.h"

#include <utility>

#include "platform/base/vb.h"

namespace listcontrol {

// The pieces are views into `items`, which must outlive them. "a||b" gives "a", "", "b", and "a|"
// gives "a", "".
std::vector<std::string_view> SplitChoices(std::string_view items) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t bar = items.find('|', start);
    if (bar == std::string_view::npos) {
      pieces.push_back(items.substr(start));
      return pieces;
    }
    pieces.push_back(items.substr(start, bar - start));
    start = bar + 1;
  }
}

bool ParseWholeNumber(std::string_view text, int32_t& out) {
  double v = 0;
  if (!vb::TryParseNumber(text, v)) return false;
  return vb::TryToInt32(v, out);
}

// ---- row management -------------------------------------------------------

void ListStore::AddItem(AddItemArgs a) {
  ListItem row;
  // Key is copied from ListKey before ListKey is moved, so the two start equal. Only ListKey is
  // used by the key look-ups.
  row.Key = a.ListKey;
  row.ListKey = std::move(a.ListKey);
  row.Text = std::move(a.Text);
  row.TextComment = std::move(a.TextComment);
  row.TextOther = std::move(a.TextOther);
  row.Path = std::move(a.Path);
  // Value always starts at 0, because AddItemArgs has no value field.
  row.Value = 0;
  row.ProgressBar = a.ProgressBar;
  row.ProgressBarPoint = a.ProgressBarPoint;
  row.ShowTextComment = a.ShowTextComment;
  row.Image = std::move(a.Image);
  row.SelectThumbPictureType = a.SelectThumbPictureType;
  row.ItemChecked = a.ItemChecked;
  row.PBStartPoint = a.PBStartPoint;
  row.PBEndPoint = a.PBEndPoint;
  row.PBMax = a.PBMax;
  row.Title = std::move(a.Title);
  row.ComboBoxItems = std::move(a.ComboBoxItems);
  row.Enable = a.Enable;
  row.ModeStyle = a.ModeStyle;
  row.SelectFileFilter = std::move(a.SelectFileFilter);
  row.SelectFileClear = a.SelectFileClear;
  row.BackColor = a.BackColor;
  rows_.push_back(std::move(row));
  // Serials count up from 1 and are never reused, so 0 never names a row.
  serials_.push_back(nextSerial_++);
  RefreshStep(true);
  RaiseItemChange();
}

void ListStore::Clear() {
  rows_.clear();
  // The serial counter is not reset, so serials taken before Clear match no row afterwards.
  rows_.shrink_to_fit();
  serials_.clear();
  listIndex_ = -1;
  RefreshStep(true);
  RaiseItemChange();
}

void ListStore::RemoveItem(int32_t Index) {
  if (Index < 0 || Index > ListCount() - 1) return;
  listIndex_ = -1;
  // May repaint (through the hosted bar's change event) while the old rows
  // are still in place.
  OnRemoveScroll();
  // The hook may have run the event pump: check the index again.
  if (Index < ListCount()) {
    rows_.erase(rows_.begin() + Index);
    serials_.erase(serials_.begin() + Index);
  }
  if (rows_.empty()) rows_.shrink_to_fit();
  RefreshStep(true);
  RaiseItemChange();
}

void ListStore::SetListIndex(int32_t value) {
  // Only an existing row can be selected here; -1 comes from Clear, RemoveItem or StoreListIndex.
  if (value < 0 || value > ListCount() - 1) return;
  listIndex_ = value;
  OnBringIntoView();
  RefreshStep(true);
}

void ListStore::SetRefresh(bool on) {
  refresh_ = on;
  OnRefreshSet();
}

void ListStore::RefreshStep(bool hideEditors) {
  // With Refresh off nothing is counted and the hook is not called, so a batch of writes runs
  // without repaints.
  if (!refresh_) return;
  ++refreshSteps_;
  OnRefresh(hideEditors);
}

void ListStore::RaiseItemChange() {
  if (ItemChange) ItemChange(listIndex_, ListCount());
}

uint64_t ListStore::RowSerial(int32_t Index) const {
  if (Index < 0 || Index >= ListCount()) return 0;
  return serials_[static_cast<size_t>(Index)];
}

int32_t ListStore::IndexOfSerial(uint64_t serial) const {
  // No row ever has serial 0, so this returns before scanning.
  if (serial == 0) return -1;
  for (size_t i = 0; i < serials_.size(); ++i) {
    if (serials_[i] == serial) return static_cast<int32_t>(i);
  }
  return -1;
}

// ---- rows by index ----------------------------------------------------------

const ListItem* ListStore::Row(int32_t Index) const {
  if (Index < 0 || Index >= ListCount()) return nullptr;
  return &rows_[static_cast<size_t>(Index)];
}

ListItem* ListStore::MutableRow(int32_t Index) {
  if (Index < 0 || Index >= ListCount()) return nullptr;
  return &rows_[static_cast<size_t>(Index)];
}

template <typename F>
void ListStore::WriteByIndex(int32_t Index, F&& store) {
  ListItem* row = MutableRow(Index);
  if (row == nullptr) return;
  // An index that is not a row writes nothing and skips the refresh step.
  store(*row);
  RefreshStep(false);
}

namespace {
template <typename T, typename Get>
T ReadOr(const ListItem* row, Get get) {
  // A missing row reads T{}: "", 0, false or an empty picture. So ItemEnabled reads false and
  // ValueMax reads 0 for it, even though the field defaults are true and 100.
  return row != nullptr ? get(*row) : T{};
}
}  // namespace

#define DV_TEXT_MEMBER(Getter, Setter, Field)                                                       \
  std::string ListStore::Getter(int32_t Index) const {                                              \
    return ReadOr<std::string>(Row(Index), [](const ListItem& r) { return r.Field; });              \
  }                                                                                                 \
  void ListStore::Setter(int32_t Index, std::string v) {                                            \
    WriteByIndex(Index, [&](ListItem& r) { r.Field = std::move(v); });                              \
  }
#define DV_PLAIN_MEMBER(Type, Getter, Setter, Field)                                                \
  Type ListStore::Getter(int32_t Index) const {                                                     \
    return ReadOr<Type>(Row(Index), [](const ListItem& r) { return r.Field; });                     \
  }                                                                                                 \
  void ListStore::Setter(int32_t Index, Type v) {                                                   \
    WriteByIndex(Index, [&](ListItem& r) { r.Field = std::move(v); });                              \
  }

// Each line expands into a getter that copies the field and a setter that moves the new value in
// through WriteByIndex.
DV_TEXT_MEMBER(List, SetList, Text)
DV_TEXT_MEMBER(ListComment, SetListComment, TextComment)
DV_TEXT_MEMBER(ListOther, SetListOther, TextOther)
DV_TEXT_MEMBER(SelectedPath, SetSelectedPath, Path)
DV_TEXT_MEMBER(titletext, Settitletext, Title)
DV_TEXT_MEMBER(FileFilter, SetFileFilter, SelectFileFilter)
DV_PLAIN_MEMBER(int32_t, ValueStartPoint, SetValueStartPoint, PBStartPoint)
DV_PLAIN_MEMBER(int32_t, ValueEndPoint, SetValueEndPoint, PBEndPoint)
DV_PLAIN_MEMBER(int32_t, ValueMax, SetValueMax, PBMax)
DV_PLAIN_MEMBER(toolkit::StdPicture, ListImage, SetListImage, Image)
DV_PLAIN_MEMBER(bool, ListIndexChecked, SetListIndexChecked, ItemChecked)
DV_PLAIN_MEMBER(bool, ItemEnabled, SetItemEnabled, Enable)
DV_PLAIN_MEMBER(int32_t, ItemMode, SetItemMode, ModeStyle)
DV_PLAIN_MEMBER(bool, FileClear, SetFileClear, SelectFileClear)

#undef DV_TEXT_MEMBER
#undef DV_PLAIN_MEMBER

std::string ListStore::Value(int32_t Index) const {
  const ListItem* row = Row(Index);
  // The number is stored as an integer and read back as decimal text; a missing row gives "".
  return row != nullptr ? std::to_string(row->Value) : std::string();
}

void ListStore::SetValue(int32_t Index, std::string_view v) {
  // An empty text is ignored with no refresh. Other text that does not parse keeps the old value,
  // but the refresh step still runs.
  if (v.empty()) return;
  WriteByIndex(Index, [&](ListItem& r) {
    int32_t n = 0;
    if (ParseWholeNumber(v, n)) r.Value = n;
  });
}

std::string ListStore::Key(int32_t Index) const {
  return ReadOr<std::string>(Row(Index), [](const ListItem& r) { return r.Key; });
}

void ListStore::SetKey(int32_t Index, std::string v) {
  // An empty key is ignored. Changing Key leaves ListKey alone, so look-ups still find the row by
  // its old ListKey.
  if (v.empty()) return;
  WriteByIndex(Index, [&](ListItem& r) { r.Key = std::move(v); });
}

// ---- rows by key ------------------------------------------------------------

int32_t ListStore::FindKey(std::string_view key) const {
  // An empty key never matches, not even a row whose ListKey is empty.
  if (key.empty()) return -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].ListKey == key) return static_cast<int32_t>(i);
  }
  return -1;
}

const ListItem* ListStore::RowByKey(std::string_view key) const { return Row(FindKey(key)); }

template <typename F>
void ListStore::WriteByKey(std::string_view key, F&& store) {
  // An empty key returns before the refresh step.
  if (key.empty()) return;
  ListItem* row = MutableRow(FindKey(key));
  if (row != nullptr) store(*row);
  RefreshStep(false);  // also when no row has the key
}

#define DV_KEY_TEXT_MEMBER(Getter, Setter, Field)                                                   \
  std::string ListStore::Getter(std::string_view key) const {                                       \
    return ReadOr<std::string>(RowByKey(key), [](const ListItem& r) { return r.Field; });           \
  }                                                                                                 \
  void ListStore::Setter(std::string_view key, std::string v) {                                     \
    WriteByKey(key, [&](ListItem& r) { r.Field = std::move(v); });                                  \
  }

DV_KEY_TEXT_MEMBER(ListFromKey, SetListFromKey, Text)
DV_KEY_TEXT_MEMBER(TextCommentFromKey, SetTextCommentFromKey, TextComment)
DV_KEY_TEXT_MEMBER(OtherTextFromKey, SetOtherTextFromKey, TextOther)
DV_KEY_TEXT_MEMBER(PathFromKey, SetPathFromKey, Path)
DV_KEY_TEXT_MEMBER(TitleTextFromKey, SetTitleTextFromKey, Title)
DV_KEY_TEXT_MEMBER(ComboItemFromKey, SetComboItemFromKey, ComboBoxItems)

#undef DV_KEY_TEXT_MEMBER

bool ListStore::ItemEnabledFromKey(std::string_view key) const {
  return ReadOr<bool>(RowByKey(key), [](const ListItem& r) { return r.Enable; });
}

void ListStore::SetItemEnabledFromKey(std::string_view key, bool v) {
  WriteByKey(key, [&](ListItem& r) { r.Enable = v; });
}

std::string ListStore::ComboListIndexFromKey(std::string_view key) const {
  if (key.empty()) return "";
  const ListItem* row = RowByKey(key);
  // Returns "-1" when the row is missing, is not a choice row, has no choices, or holds a text
  // that none of them equals. Example: "Low|Mid|High" with Text "Mid" gives "1".
  if (row == nullptr || row->ModeStyle != ModeStyleCombo || row->ComboBoxItems.empty()) return "-1";
  const auto pieces = SplitChoices(row->ComboBoxItems);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] == row->Text) return std::to_string(i);
  }
  return "-1";
}

void ListStore::SetComboListIndexFromKey(std::string_view key, std::string_view v) {
  if (key.empty()) return;
  ListItem* row = MutableRow(FindKey(key));
  // Unlike WriteByKey, a missing or non-choice row returns without a refresh step.
  if (row == nullptr || row->ModeStyle != ModeStyleCombo) return;
  if (!row->ComboBoxItems.empty()) {
    const auto pieces = SplitChoices(row->ComboBoxItems);
    int32_t position = 0;
    // An out-of-range or unreadable position keeps the Text. On "Low|Mid|High", "2" sets "High"
    // and "3" changes nothing.
    if (ParseWholeNumber(v, position) && position >= 0 && static_cast<size_t>(position) < pieces.size()) {
      row->Text = std::string(pieces[static_cast<size_t>(position)]);
    }
  }
  RefreshStep(false);
}

std::string ListStore::ComboListCountFromKey(std::string_view key) {
  if (key.empty()) return "";
  const ListItem* row = RowByKey(key);
  // A missing or non-choice row gives "0" with no refresh step.
  if (row == nullptr || row->ModeStyle != ModeStyleCombo) return "0";
  std::string result = "0";
  // The empty check matters because SplitChoices returns one empty piece for "", which would count
  // as 1.
  if (!row->ComboBoxItems.empty()) result = std::to_string(SplitChoices(row->ComboBoxItems).size());
  RefreshStep(false);
  return result;
}

}  // namespace listcontrol
