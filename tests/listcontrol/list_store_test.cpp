/*
 * Tests ListStore, the row model behind the list control: adding, removing and selecting rows,
 * reading and writing fields by key or by index, and the switch that gates refreshing. Test
 * subclasses override the protected hooks OnRefresh, OnRemoveScroll and OnBringIntoView and set
 * the ItemChange and ValueChange callbacks, so one log shows the order in which each call
 * repaints, scrolls and reports. Most tests are tables of cases, each run on a fresh store, often
 * filled by Fill with refresh off. The cases pin down several rules: key lookups match the first
 * row exactly, missing rows read as empty or zero, value writes refresh without hiding editors,
 * and changes to the set of rows hide them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listcontrol/list_store.h"
#include "support/numbered.h"

namespace {

using listcontrol::AddItemArgs;
using listcontrol::ListStore;
using listcontrol::ModeStyleCombo;

// A store that records its refresh hooks and events in one log, so tests see
// their order.
class LoggingStore : public ListStore {
 public:
  // Each hook or event appends one line; tests clear it after setup so that only the step under
  // test is compared.
  std::vector<std::string> log;
  LoggingStore() {
    // ItemChange logs both arguments; the cases below expect -1 and the new row count after add,
    // clear and remove.
    ItemChange = [this](int32_t i, int32_t n) { log.push_back("ItemChange " + std::to_string(i) + " " + std::to_string(n)); };
    ValueChange = [this](int32_t, int32_t) { log.push_back("ValueChange"); };
  }

 protected:
  // The flag separates changes to the set of rows ("hide+refresh") from value writes, which log
  // plain "refresh".
  void OnRefresh(bool hideEditors) override { log.push_back(hideEditors ? "hide+refresh" : "refresh"); }
  void OnRemoveScroll() override { log.push_back("scroll up"); }
  void OnBringIntoView() override { log.push_back("into view"); }
};

// Only the ImageSize row gets a title, so TitleTextFromKey has exactly one non-empty case in the
// read table.
void AddRow(ListStore& s, const char* key, const char* text, const char* items, int32_t mode) {
  AddItemArgs row{.ListKey = key, .Text = text};
  row.ComboBoxItems = items;
  row.ModeStyle = mode;
  if (std::string(key) == "ImageSize") row.Title = "Size";
  s.AddItem(std::move(row));
}

// Choice rows (one with an empty middle piece, one without choices), a
// colour row, a font row and a duplicate key.
void Fill(ListStore& s) {
  // Refresh is off while the seven rows go in, so the additions do not repaint one by one.
  s.SetRefresh(false);
  AddRow(s, "ImageSize", "48x48", "32x32|48x48|64x64", ModeStyleCombo);
  AddRow(s, "Gap", "", "a||c", ModeStyleCombo);
  AddRow(s, "Colour", "FFFFFF", "FFFFFF", listcontrol::ModeStyleColor);
  AddRow(s, "Font", "Sans", "#Font#", ModeStyleCombo);
  // Rows 4 and 5 share the key "Dup"; reads by key reach row 4 until it is removed.
  AddRow(s, "Dup", "first", "", listcontrol::ModeStyleText);
  AddRow(s, "Dup", "second", "", listcontrol::ModeStyleText);
  // A choice row whose item string is empty: its choice count reads "0" and it has no position.
  AddRow(s, "Empty", "x", "", ModeStyleCombo);
  s.SetRefresh(true);
}

TEST(ListStore, AddItemStoresEveryArgumentInItsField) {
  ListStore s;
  auto pic = toolkit::StdPicture(std::make_shared<gdi::Bitmap>());
  // Positional call in the member's own order: every value distinct so a
  // swapped pair shows.
  s.AddItem({.ListKey = "k",
             .Text = "text",
             .TextComment = "comment",
             .TextOther = "other",
             .Path = "/p",
             .Image = pic,
             .ProgressBar = true,
             .ShowTextComment = true,
             .SelectThumbPictureType = 5,
             .ItemChecked = true,
             .PBStartPoint = 11,
             .PBEndPoint = 22,
             .PBMax = 33,
             .ProgressBarPoint = true,
             .Title = "title",
             .ComboBoxItems = "a|b",
             .Enable = false,
             .ModeStyle = 4,
             .SelectFileFilter = "Pictures|*.png",
             .SelectFileClear = true,
             .BackColor = 0x123456});
  // Row gives a pointer to the stored item; the test stops if it is null.
  const listcontrol::ListItem* r = s.Row(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ListKey, "k");
  // Key starts as a copy of ListKey; the two fields are set apart later by SetKey.
  EXPECT_EQ(r->Key, "k");
  EXPECT_EQ(r->Text, "text");
  EXPECT_EQ(r->TextComment, "comment");
  EXPECT_EQ(r->TextOther, "other");
  EXPECT_EQ(r->Path, "/p");
  EXPECT_EQ(r->Image, pic);
  EXPECT_TRUE(r->ProgressBar);
  EXPECT_TRUE(r->ShowTextComment);
  EXPECT_EQ(r->SelectThumbPictureType, 5);
  EXPECT_TRUE(r->ItemChecked);
  EXPECT_EQ(r->PBStartPoint, 11);
  EXPECT_EQ(r->PBEndPoint, 22);
  EXPECT_EQ(r->PBMax, 33);
  EXPECT_TRUE(r->ProgressBarPoint);
  EXPECT_EQ(r->Title, "title");
  EXPECT_EQ(r->ComboBoxItems, "a|b");
  EXPECT_FALSE(r->Enable);
  EXPECT_EQ(r->ModeStyle, 4);
  EXPECT_EQ(r->SelectFileFilter, "Pictures|*.png");
  EXPECT_TRUE(r->SelectFileClear);
  EXPECT_EQ(r->BackColor, 0x123456);
  // Value is not among the arguments and starts at 0.
  EXPECT_EQ(r->Value, 0);
}

TEST(ListStore, AddItemDefaultsAndNoChecks) {
  ListStore s;
  s.AddItem({.ListKey = "", .Text = "v"});
  s.AddItem({.ListKey = "", .Text = "w", .PBMax = -5, .ModeStyle = 77});
  const listcontrol::ListItem* r = s.Row(0);
  ASSERT_NE(r, nullptr);
  // Fields left out of the arguments take defaults: maximum 100, enabled, text mode, the all-files
  // filter, back colour -1 and no image.
  EXPECT_EQ(r->PBMax, 100);
  EXPECT_TRUE(r->Enable);
  EXPECT_EQ(r->ModeStyle, listcontrol::ModeStyleText);
  EXPECT_EQ(r->SelectFileFilter, "All Files|*.*");
  EXPECT_EQ(r->BackColor, -1);
  EXPECT_EQ(r->Image, nullptr);
  // An empty key, an undefined kind and a negative maximum are kept as given.
  EXPECT_EQ(s.Row(1)->PBMax, -5);
  EXPECT_EQ(s.Row(1)->ModeStyle, 77);
  // Adding rows never selects one: the index stays -1 while the count grows to 2.
  EXPECT_EQ(s.ListIndex(), -1);
  EXPECT_EQ(s.ListCount(), 2);
}

TEST(ListStore, RowManagementEventsAndRefreshOrder) {
  struct Case {
    const char* name;
    bool refresh;
    std::function<void(LoggingStore&)> act;
    std::vector<std::string> log;
    int32_t count, index;
  };
  // Three rows keyed and valued "a", "b", "c"; the log is cleared so the additions are not
  // compared.
  auto three = [](LoggingStore& s) {
    for (const char* k : {"a", "b", "c"}) s.AddItem({.ListKey = k, .Text = k});
    s.log.clear();
  };
  const std::vector<Case> cases = {
      {"add, refresh on",
       true,
       [](LoggingStore& s) { s.AddItem({.ListKey = "k", .Text = "v"}); },
       {"hide+refresh", "ItemChange -1 1"},
       1,
       -1},
      {"add, refresh off",
       false,
       [](LoggingStore& s) { s.AddItem({.ListKey = "k", .Text = "v"}); },
       {"ItemChange -1 1"},
       1,
       -1},
      {"clear empty", true, [](LoggingStore& s) { s.Clear(); }, {"hide+refresh", "ItemChange -1 0"}, 0, -1},
      {"clear three",
       true,
       [&](LoggingStore& s) {
         // Row 1 is selected first so the case shows Clear resetting the index to -1.
         three(s);
         s.SetListIndex(1);
         s.log.clear();
         s.Clear();
       },
       {"hide+refresh", "ItemChange -1 0"},
       0,
       -1},
      {"remove middle",
       true,
       [&](LoggingStore& s) {
         // Removing a row also drops the selection (2 becomes -1); the scroll step runs before the
         // refresh and the event.
         three(s);
         s.SetListIndex(2);
         s.log.clear();
         s.RemoveItem(1);
       },
       {"scroll up", "hide+refresh", "ItemChange -1 2"},
       2,
       -1},
      {"remove off",
       false,
       [&](LoggingStore& s) {
         three(s);
         s.RemoveItem(0);
       },
       {"scroll up", "ItemChange -1 2"},
       2,
       -1},
      {"remove at count",
       true,
       [&](LoggingStore& s) {
         // Index 3 equals the count, so nothing is removed and no hook runs.
         three(s);
         s.RemoveItem(3);
       },
       {},
       3,
       -1},
      {"remove -1",
       true,
       [&](LoggingStore& s) {
         three(s);
         s.RemoveItem(-1);
       },
       {},
       3,
       -1},
      {"remove only row",
       true,
       [](LoggingStore& s) {
         s.AddItem({.ListKey = "k", .Text = "v"});
         s.log.clear();
         s.RemoveItem(0);
       },
       {"scroll up", "hide+refresh", "ItemChange -1 0"},
       0,
       -1},
      {"select",
       true,
       [&](LoggingStore& s) {
         // Selecting scrolls the row into view before refreshing and raises no ItemChange; with
         // refresh off only the scroll is logged.
         three(s);
         s.SetListIndex(2);
       },
       {"into view", "hide+refresh"},
       3,
       2},
      {"select off",
       false,
       [&](LoggingStore& s) {
         three(s);
         s.SetListIndex(0);
       },
       {"into view"},
       3,
       0},
      {"select -1 ignored",
       true,
       [&](LoggingStore& s) {
         three(s);
         s.SetListIndex(1);
         s.log.clear();
         // A negative index is ignored, leaving the selection at 1 with no hook called.
         s.SetListIndex(-1);
       },
       {},
       3,
       1},
      {"select count ignored",
       true,
       [&](LoggingStore& s) {
         three(s);
         s.SetListIndex(3);
       },
       {},
       3,
       -1},
  };
  // Each case gets its own store with the refresh switch set before the action runs.
  for (const Case& c : cases) {
    LoggingStore s;
    s.SetRefresh(c.refresh);
    c.act(s);
    EXPECT_EQ(s.log, c.log) << c.name;
    EXPECT_EQ(s.ListCount(), c.count) << c.name;
    EXPECT_EQ(s.ListIndex(), c.index) << c.name;
  }
}

TEST(ListStore, RemoveMovesLaterRowsUpInOrder) {
  ListStore s;
  // Values are "va" to "vd"; after removing index 1 the later rows shift up one place.
  for (const char* k : {"a", "b", "c", "d"}) s.AddItem({.ListKey = k, .Text = std::string("v") + k});
  s.RemoveItem(1);
  ASSERT_EQ(s.ListCount(), 3);
  EXPECT_EQ(s.List(0), "va");
  EXPECT_EQ(s.List(1), "vc");
  EXPECT_EQ(s.List(2), "vd");
  EXPECT_EQ(s.ListFromKey("b"), "");
  EXPECT_EQ(s.ListFromKey("d"), "vd");
}

// The scroll step of RemoveItem may run the event pump, and a handler may
// change the rows meanwhile: the removal must not reach past the end.
class PumpingStore : public ListStore {
 public:
  // Run from inside the scroll hook, standing in for handlers the event pump would call.
  std::function<void()> duringScroll;

 protected:
  void OnRemoveScroll() override {
    if (duringScroll) duringScroll();
  }
};

TEST(ListStore, RemoveSurvivesRowsChangedDuringItsScrollStep) {
  PumpingStore s;
  for (const char* k : {"a", "b", "c"}) s.AddItem({.ListKey = k, .Text = k});
  // Clearing during the scroll step leaves index 2 pointing past the end; the removal must notice
  // and stop with zero rows.
  s.duringScroll = [&] { s.Clear(); };
  s.RemoveItem(2);
  EXPECT_EQ(s.ListCount(), 0);
  for (const char* k : {"a", "b"}) s.AddItem({.ListKey = k, .Text = k});
  // The hook clears itself before its nested call so it runs once; the nested removal of index 0
  // takes "a" and the outer one then removes the new row 0.
  s.duringScroll = [&] { s.duringScroll = nullptr; s.RemoveItem(0); };
  s.RemoveItem(0);  // the nested removal took "a"; this one takes "b"
  EXPECT_EQ(s.ListCount(), 0);
}

// Each key in the table is checked through four readers on the rows Fill adds.
TEST(ListStore, ReadsByKeyTable) {
  ListStore s;
  Fill(s);
  struct Case {
    const char* key;
    std::string list, index, title;
  };
  // Positions come back as text, "-1" when the value is not among the choices and "" only for the
  // empty key; ImageSize reads "1" because "48x48" is the second piece of "32x32|48x48|64x64".
  const std::vector<Case> cases = {
      {"ImageSize", "48x48", "1", "Size"},
      {"imagesize", "", "-1", ""},   // case counts
      {"ImageSize ", "", "-1", ""},  // nothing trimmed
      {"", "", "", ""},
      {"Missing", "", "-1", ""},
      {"Gap", "", "1", ""},          // empty middle piece matches the empty value
      {"Colour", "FFFFFF", "-1", ""},  // not a choice row
      {"Font", "Sans", "-1", ""},    // placeholder list is one piece
      {"Dup", "first", "-1", ""},    // first row wins; a text row has no position
      {"Empty", "x", "-1", ""},      // choice row without choices
  };
  for (const Case& c : cases) {
    // ListFromKey and TextFromKey give the same answer for every key here.
    EXPECT_EQ(s.ListFromKey(c.key), c.list) << c.key;
    EXPECT_EQ(s.TextFromKey(c.key), c.list) << c.key;
    EXPECT_EQ(s.ComboListIndexFromKey(c.key), c.index) << c.key;
    EXPECT_EQ(s.TitleTextFromKey(c.key), c.title) << c.key;
  }
  // Through the port the composition uses.
  const ports::SettingsReader& port = s;
  // The store also serves as a ports::SettingsReader and gives the same answers through it.
  EXPECT_EQ(port.ComboListIndexFromKey("ImageSize"), "1");
  EXPECT_EQ(port.ListFromKey("Dup"), "first");
}

// Counts come back as text; "#Font#" counts as one piece, the choice row with no items as 0.
TEST(ListStore, ChoiceCountTable) {
  LoggingStore s;
  Fill(s);
  struct Case {
    const char* key;
    std::string count;
    bool repaints;
  };
  const std::vector<Case> cases = {
      {"ImageSize", "3", true}, {"Gap", "3", true},     {"Font", "1", true},     {"Empty", "0", true},
      {"Colour", "0", false},   {"Missing", "0", false}, {"", "", false},
  };
  for (const Case& c : cases) {
    s.log.clear();
    // Every query on a choice row logs one hook line; a colour row, a missing key or the empty key
    // logs none, and the empty key alone returns "".
    EXPECT_EQ(s.ComboListCountFromKey(c.key), c.count) << c.key;
    EXPECT_EQ(s.log.size(), c.repaints ? 1u : 0u) << c.key;
  }
}

TEST(ListStore, WritesByKey) {
  LoggingStore s;
  Fill(s);
  struct Case {
    const char* name;
    std::function<void(ListStore&)> write;
    std::function<std::string(const ListStore&)> read;
    std::string expect;
    size_t refreshes;
  };
  // Writes by key change only the first matching row (row 4 of the Dup pair), still refresh for a
  // missing key, and do nothing for the empty key; replacing a row's choices keeps its value, so
  // its position turns to "-1".
  const std::vector<Case> cases = {
      {"list", [](ListStore& t) { t.SetListFromKey("Dup", "new"); },
       [](const ListStore& t) { return t.List(4) + "/" + t.List(5); }, "new/second", 1},
      {"list missing key still refreshes", [](ListStore& t) { t.SetListFromKey("Nope", "v"); },
       [](const ListStore& t) { return t.ListFromKey("Nope"); }, "", 1},
      {"list empty key", [](ListStore& t) { t.SetListFromKey("", "v"); },
       [](const ListStore& t) { return t.List(0); }, "48x48", 0},
      {"title", [](ListStore& t) { t.SetTitleTextFromKey("ImageSize", "T"); },
       [](const ListStore& t) { return t.titletext(0); }, "T", 1},
      {"comment", [](ListStore& t) { t.SetTextCommentFromKey("Gap", "c"); },
       [](const ListStore& t) { return t.TextCommentFromKey("Gap"); }, "c", 1},
      {"other", [](ListStore& t) { t.SetOtherTextFromKey("Gap", "o"); },
       [](const ListStore& t) { return t.OtherTextFromKey("Gap") + t.ListOther(1); }, "oo", 1},
      {"path", [](ListStore& t) { t.SetPathFromKey("Gap", "/x/ü"); },
       [](const ListStore& t) { return t.PathFromKey("Gap") + t.SelectedPath(1); }, "/x/ü/x/ü", 1},
      {"items replace, value kept", [](ListStore& t) { t.SetComboItemFromKey("ImageSize", "p|q"); },
       [](const ListStore& t) { return t.ComboItemFromKey("ImageSize") + " " + t.ComboListIndexFromKey("ImageSize") + " " + t.ListFromKey("ImageSize"); },
       "p|q -1 48x48", 1},
      {"enabled", [](ListStore& t) { t.SetItemEnabledFromKey("Gap", false); },
       [](const ListStore& t) { return std::to_string(t.ItemEnabledFromKey("Gap")) + std::to_string(t.ItemEnabledFromKey("")); },
       "00", 1},
      {"position 1", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "2"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "64x64", 1},
      {"position out of range", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "5"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "48x48", 1},
      {"position equal to the count", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "3"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "48x48", 1},
      {"position not a number", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "one"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "48x48", 1},
      {"position rounds half even", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "0.5"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "32x32", 1},
      {"position -1", [](ListStore& t) { t.SetComboListIndexFromKey("ImageSize", "-1"); },
       [](const ListStore& t) { return t.ListFromKey("ImageSize"); }, "48x48", 1},
      {"position on empty list", [](ListStore& t) { t.SetComboListIndexFromKey("Empty", "0"); },
       [](const ListStore& t) { return t.ListFromKey("Empty"); }, "x", 1},
      {"position on colour row", [](ListStore& t) { t.SetComboListIndexFromKey("Colour", "0"); },
       [](const ListStore& t) { return t.ListFromKey("Colour"); }, "FFFFFF", 0},
      {"position missing key", [](ListStore& t) { t.SetComboListIndexFromKey("Nope", "0"); },
       [](const ListStore&) { return std::string(); }, "", 0},
      {"position empty key", [](ListStore& t) { t.SetComboListIndexFromKey("", "0"); },
       [](const ListStore&) { return std::string(); }, "", 0},
  };
  // Position writes parse the text: "2" picks "64x64", "0.5" rounds half to even to 0; out of
  // range, equal to the count, unparsable or -1 keep the value but refresh, while a non-choice
  // row, a missing key or the empty key refresh nothing.
  for (const Case& c : cases) {
    LoggingStore t;
    Fill(t);
    t.log.clear();
    c.write(t);
    EXPECT_EQ(c.read(t), c.expect) << c.name;
    EXPECT_EQ(t.log.size(), c.refreshes) << c.name;
    for (const std::string& line : t.log) EXPECT_EQ(line, "refresh") << c.name << ": writes keep the editors";
  }
}

TEST(ListStore, DuplicateKeysAndRenaming) {
  ListStore s;
  Fill(s);
  s.RemoveItem(4);
  EXPECT_EQ(s.ListFromKey("Dup"), "second");  // the second became reachable
  // SetKey changes Key alone: lookups still match ListKey, so "Renamed" finds nothing and
  // "ImageSize" still finds row 0.
  s.SetKey(0, "Renamed");
  EXPECT_EQ(s.Key(0), "Renamed");
  EXPECT_EQ(s.ListFromKey("Renamed"), "");
  EXPECT_EQ(s.ListFromKey("ImageSize"), "48x48");
}

// Text is parsed as a number and rounded half to even (12.5 to 12, 13.5 to 14, -2.5 to -2), with
// spaces trimmed and exponents read; unparsable or overflowing text keeps 7 but refreshes, and an
// empty string is ignored without a refresh.
TEST(ListStore, ValueWriteConversionTable) {
  struct Case {
    const char* text;
    std::string stored;
    size_t refreshes;
  };
  const std::vector<Case> cases = {
      {"12.5", "12", 1}, {"13.5", "14", 1}, {"-2.5", "-2", 1}, {" 42 ", "42", 1},
      {"abc", "7", 1},   // not a number: unchanged, still refreshes
      {"", "7", 0},      // ignored altogether
      {"1e3", "1000", 1}, {"99999999999", "7", 1},  // does not fit: unchanged
  };
  for (const Case& c : cases) {
    LoggingStore s;
    s.AddItem({.ListKey = "k", .Text = "v"});
    // A starting value of 7 makes the unchanged cases visible.
    s.SetValue(0, "7");
    s.log.clear();
    s.SetValue(0, c.text);
    EXPECT_EQ(s.Value(0), c.stored) << c.text;
    EXPECT_EQ(s.log.size(), c.refreshes) << c.text;
  }
}

// With one row, indexes -1, 1 and 1000 are all missing: reads give empty, zero, false or null, and
// writes change nothing and call no hook.
TEST(ListStore, IndexMembersOnMissingRows) {
  LoggingStore s;
  s.AddItem({.ListKey = "k", .Text = "v", .PBStartPoint = 1, .PBEndPoint = 2, .PBMax = 3});
  s.log.clear();
  for (int32_t i : {-1, 1, 1000}) {
    EXPECT_EQ(s.List(i), "");
    EXPECT_EQ(s.titletext(i), "");
    EXPECT_EQ(s.Key(i), "");
    EXPECT_EQ(s.Value(i), "");
    EXPECT_EQ(s.ValueMax(i), 0);
    EXPECT_FALSE(s.ItemEnabled(i));
    EXPECT_EQ(s.ListImage(i), nullptr);
    s.SetFileFilter(i, "x|*");
    s.SetList(i, "x");
    s.SetValue(i, "3");
  }
  EXPECT_TRUE(s.log.empty());
  // The filter writes to missing rows left row 0 on the default filter.
  EXPECT_EQ(s.FileFilter(0), "All Files|*.*");
  // The by-index writes of row 0 store and refresh without hiding editors.
  s.SetValueStartPoint(0, 5);
  s.SetValueEndPoint(0, 6);
  s.SetValueMax(0, 7);
  s.SetListIndexChecked(0, true);
  s.SetItemMode(0, 2);
  s.SetFileClear(0, true);
  // An empty key is refused: the row keeps "k".
  s.SetKey(0, "");
  EXPECT_EQ(s.ValueStartPoint(0), 5);
  EXPECT_EQ(s.ValueEndPoint(0), 6);
  EXPECT_EQ(s.ValueMax(0), 7);
  EXPECT_TRUE(s.ListIndexChecked(0));
  EXPECT_EQ(s.ItemMode(0), 2);
  EXPECT_TRUE(s.FileClear(0));
  EXPECT_EQ(s.Key(0), "k");
  // Seven writes produce six "refresh" lines, none of them hiding editors.
  EXPECT_EQ(s.log, std::vector<std::string>(6, "refresh"));
}

// RefreshStepCount counts refresh steps actually taken; with the switch off, 98 additions, a key
// write and a selection take none, yet the data is still written.
TEST(ListStore, RefreshSwitchGatesEveryStep) {
  LoggingStore s;
  s.SetRefresh(false);
  for (int i = 0; i < 98; ++i) s.AddItem({.ListKey = testutil::Numbered("k", i), .Text = "v"});
  s.SetListFromKey("k5", "w");
  s.SetListIndex(3);
  EXPECT_EQ(s.RefreshStepCount(), 0u);
  EXPECT_EQ(s.ListFromKey("k5"), "w");
  s.SetRefresh(true);
  s.SetList(0, "x");
  // Once the switch is back on, a single write takes exactly one step.
  EXPECT_EQ(s.RefreshStepCount(), 1u);
}

// SplitChoices splits on "|" and keeps empty pieces at either end or between bars; a placeholder
// stays one piece.
TEST(ListStore, SplitChoicesKeepsEmptyPieces) {
  struct Case {
    const char* items;
    std::vector<std::string_view> pieces;
  };
  const std::vector<Case> cases = {
      {"a|b|c", {"a", "b", "c"}}, {"a||c", {"a", "", "c"}}, {"a|", {"a", ""}}, {"|", {"", ""}}, {"#Font#", {"#Font#"}},
  };
  for (const Case& c : cases) EXPECT_EQ(listcontrol::SplitChoices(c.items), c.pieces) << c.items;
}

}  // namespace
