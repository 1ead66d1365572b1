/*
 * Tests the ctlListbox control's mouse handling and its child editors through the listtest Listbox
 * wrapper, which owns the list, headless editors, scripted pickers and an event log. Cases click
 * or double click at pixel positions worked out from the layout, then compare the selection, the
 * stored values, editor visibility and the logged events in order. Editing builds one row of each
 * kind so text, choice, colour, folder and file editing can be driven the same way. The last tests
 * cover static helpers: expanding choice placeholders, the sorted font family list, colour text
 * conversion and file filter parsing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listbox_fixture.h"

namespace {

using listcontrol::ctlListbox;
using listcontrol::ModeStyleColor;
using listcontrol::ModeStyleCombo;
using listcontrol::ModeStyleFile;
using listcontrol::ModeStyleFolder;
using listcontrol::ModeStyleText;
using listtest::Listbox;
using listtest::Row;
using Log = std::vector<std::string>;

// 300 x 300, rows of 30, padding 8, no title column: the value area starts
// at x = 16; row i spans y 30 i .. 30 i + 29.
struct Editing : Listbox {
  // An editable list with one text row, two choice rows, colour, folder and file rows, and a
  // "#Font#" placeholder row at index 6.
  Editing() : Listbox(300, 300) {
    list.SetEditable(true);
    AddRow(Row("Name", "old", ModeStyleText));
    AddRow(Row("Yes", "否", ModeStyleCombo, "是|否"));
    AddRow(Row("Size", "48x48", ModeStyleCombo, "32x32|48x48|64x64"));
    AddRow(Row("Colour", "FFFFFF", ModeStyleColor));
    AddRow(Row("Folder", "/home/u/out", ModeStyleFolder));
    AddRow(Row("File", "/home/u/pics/a.png", ModeStyleFile));
    AddRow(Row("Font", "Sans", ModeStyleCombo, "#Font#"));
    list.SetRefresh(true);
    // Drops the events from building the rows so each test starts with an empty log.
    TakeLog();
  }
  // Vertical centre of a row: row 2 gives 75.
  static double RowY(int row) { return row * 30 + 15; }
};

TEST(ListboxRelease, SelectionAndMouseUpTable) {
  struct Case {
    const char* name;
    double x, y;
    int32_t index;
    Log log;
  };
  // Five text rows with row 1 selected; MouseUp carries the row hit or -1, then Click follows; the
  // pixels x = 0, y = 0 and x = 299 hit nothing and leave the selection at 1, while a release
  // below the rows clears it to -1.
  const std::vector<Case> cases = {
      {"row 2", 50, 75, 2, {"MouseUp 2", "Click"}},
      {"last pixel before the edge", 298.5, 75, 2, {"MouseUp 2", "Click"}},
      {"below the rows", 50, 250, -1, {"MouseUp -1", "Click"}},
      // The band of one row height just below the last row (rows 0..4 end
      // at y 150): no row there.
      {"just below the last row", 50, 150, -1, {"MouseUp -1", "Click"}},
      {"inside the band below the last row", 50, 170, -1, {"MouseUp -1", "Click"}},
      {"x = 0", 0, 75, 1, {"MouseUp -1", "Click"}},
      {"y = 0", 50, 0, 1, {"MouseUp -1", "Click"}},
      {"right edge", 299, 75, 1, {"MouseUp -1", "Click"}},
  };
  for (const Case& c : cases) {
    Listbox t(300, 300);
    t.AddTextRows(5);
    t.list.SetListIndex(1);
    t.TakeLog();
    t.Click(c.x, c.y);
    EXPECT_EQ(t.list.ListIndex(), c.index) << c.name;
    EXPECT_EQ(t.TakeLog(), c.log) << c.name;
  }
}

// A disabled row still reports its MouseUp and Click but is not selected.
TEST(ListboxRelease, DisabledRowsAndListsRefuse) {
  Listbox t(300, 300);
  t.AddTextRows(5);
  t.list.SetItemEnabled(3, false);
  t.list.SetListIndex(1);
  t.TakeLog();
  t.Click(50, 105);
  EXPECT_EQ(t.list.ListIndex(), 1);
  EXPECT_EQ(t.TakeLog(), (Log{"MouseUp 3", "Click"}));
  t.list.SetEnabled(false);
  t.Click(50, 45);
  EXPECT_EQ(t.list.ListIndex(), 1);
  // Once the whole list is disabled, the release reports -1 and no Click follows.
  EXPECT_EQ(t.TakeLog(), (Log{"MouseUp -1"}));
}

TEST(ListboxRelease, ReleaseOverTheGutterOrTipBarSelectsNothing) {
  Listbox t(300, 300);
  t.AddTextRows(20);
  t.list.SetShowListTip(true);
  // Twenty rows of 30 overflow the 300 pixel height; RefreshNow lays out the gutter and the tip
  // bar before the releases below.
  t.list.RefreshNow();
  t.list.SetListIndex(0);
  t.TakeLog();
  t.list.OnMouseUp(1, 0, 290, 45);  // gutter
  t.list.OnMouseUp(1, 0, 50, 280);  // tip bar
  EXPECT_EQ(t.list.ListIndex(), 0);
  EXPECT_EQ(t.TakeLog(), (Log{"MouseUp -1", "MouseUp -1"}));
}

// Each case clicks row 0 with the check box shown; a toggle never raises ValueChange, and in an
// editable list the same click also opens the text editor.
TEST(ListboxRelease, CheckBoxGeometry) {
  struct Case {
    double x, y;
    bool editable, toggled, editorOpen;
  };
  // Title style 2, title width 72, padding 8: the box spans x 96 .. 108 and
  // y 9 .. 21 in row 0 (By = round((30 - 12) / 2) = 9).
  const std::vector<Case> cases = {
      {100, 15, false, true, false}, {90, 15, false, false, false}, {96, 15, false, false, false},
      {107.5, 20.5, false, true, false}, {100, 9, false, false, false}, {100, 15, true, true, true},
  };
  for (const Case& c : cases) {
    Listbox t(300, 300);
    t.list.SetTitleStyle(2);
    t.list.SetTitleWidth(72);
    t.list.SetShowCheckBox(true);
    t.list.SetEditable(c.editable);
    t.AddTextRows(3);
    t.TakeLog();
    t.Click(c.x, c.y);
    EXPECT_EQ(t.list.ListIndexChecked(0), c.toggled) << c.x << "," << c.y;
    EXPECT_EQ(t.editors.TextVisible(), c.editorOpen) << c.x << "," << c.y;
    for (const std::string& e : t.log) EXPECT_EQ(e.find("ValueChange"), std::string::npos);
  }
}

TEST(ListboxTextEditor, PlacementAndCommits) {
  Editing t;
  t.Click(100, Editing::RowY(0));
  ASSERT_TRUE(t.editors.TextVisible());
  const auto& ed = t.editors.Text();
  EXPECT_EQ(ed.text, "old");
  EXPECT_TRUE(ed.focused);
  EXPECT_FALSE(ed.font.bold);
  // Width = 300 - 24 - 0 - 0 - 0 + 1; left = 2 x 8 - 1.
  EXPECT_EQ(ed.rect.left, 15);
  EXPECT_EQ(ed.rect.width, 277);
  EXPECT_GT(ed.rect.height, 8);
  // The editor's middle lies within a pixel of row 0's centre at y 15.
  EXPECT_NEAR(ed.rect.top + ed.rect.height / 2.0, 15.0, 1.0) << "centred in the row";
  t.TakeLog();

  // Enter with the text unchanged still reports.
  t.editors.PressEnterInText();
  // Committing closes the editor; the event names row 0.
  EXPECT_EQ(t.TakeLog(), (Log{"ValueChange 0 7"}));
  EXPECT_FALSE(t.editors.TextVisible());

  // Leaving unchanged reports nothing; leaving changed stores and reports.
  t.Click(100, Editing::RowY(0));
  t.TakeLog();
  // Losing focus with the text unchanged closes without any event.
  t.editors.TextLosesFocus();
  EXPECT_TRUE(t.log.empty());
  t.Click(100, Editing::RowY(0));
  t.TakeLog();
  t.editors.TypeText("new value");
  t.editors.TextLosesFocus();
  EXPECT_EQ(t.list.List(0), "new value");
  EXPECT_EQ(t.TakeLog(), (Log{"ValueChange 0 7"}));
  // Escape does not cancel.
  t.Click(100, Editing::RowY(0));
  t.editors.TypeText("typed");
  // Escape leaves the editor open with the typed text and stores nothing.
  t.editors.PressEscapeInText();
  EXPECT_TRUE(t.editors.TextVisible());
  EXPECT_EQ(t.list.List(0), "new value");
}

// With refresh off the commit is stored but nothing hides the editor.
TEST(ListboxTextEditor, EnterWithRefreshOffKeepsTheEditorOpen) {
  Editing t;
  t.Click(100, Editing::RowY(0));
  t.list.SetRefresh(false);
  t.editors.TypeText("x");
  t.editors.PressEnterInText();
  EXPECT_TRUE(t.editors.TextVisible());
  EXPECT_EQ(t.list.List(0), "x");
}

TEST(ListboxTextEditor, CommitsIntoTheRowItWasOpenedOn) {
  Editing t;
  // A click on a choice row opens the choice editor; after the mode change the next click opens
  // the text editor on row 2.
  t.Click(100, Editing::RowY(2));  // choice row: not a text row
  t.list.SetItemMode(2, ModeStyleText);
  t.Click(100, Editing::RowY(2));
  ASSERT_TRUE(t.editors.TextVisible());
  // Rows move while the editor is open (with Refresh off nothing hides it).
  t.list.SetRefresh(false);
  // Removing row 0 moves Size to row 1; the commit follows the row, not the old index, and the
  // event reports 1.
  t.list.RemoveItem(0);
  t.list.AddItem({.ListKey = "later", .Text = "z"});
  t.editors.TypeText("edited");
  t.TakeLog();
  t.editors.PressEnterInText();
  EXPECT_EQ(t.list.ListFromKey("Size"), "edited");
  EXPECT_EQ(t.list.ListFromKey("Yes"), "否");
  EXPECT_EQ(t.TakeLog(), (Log{"ValueChange 1 7"}));
  // A row removed under an open editor takes the commit with it.
  t.Click(100, Editing::RowY(1));
  t.list.SetRefresh(false);
  // The editor was opened on row 1, which is removed here, so the commit is dropped with no event.
  t.list.RemoveItem(1);
  t.editors.TypeText("lost");
  t.TakeLog();
  t.editors.PressEnterInText();
  EXPECT_TRUE(t.log.empty());
  for (int i = 0; i < t.list.ListCount(); ++i) EXPECT_NE(t.list.List(i), "lost");
}

TEST(ListboxChoiceEditor, OpensWithTheRowsChoices) {
  Editing t;
  // The choice editor shows the row's split choices dropped down, with the current value as its
  // text.
  t.Click(100, Editing::RowY(2));
  ASSERT_TRUE(t.editors.ChoiceVisible());
  const auto& ed = t.editors.Choice();
  EXPECT_EQ(ed.choices, (std::vector<std::string>{"32x32", "48x48", "64x64"}));
  EXPECT_EQ(ed.text, "48x48");
  EXPECT_TRUE(ed.listShown);
  EXPECT_FALSE(ed.focused) << "the focus stays on the list";
  // One pixel narrower on each side than the text editor, matching the value area.
  EXPECT_EQ(ed.rect.left, 16);
  EXPECT_EQ(ed.rect.width, 276);
}

TEST(ListboxChoiceEditor, CommitTable) {
  struct Case {
    const char* name;
    std::function<void(ports::HeadlessChildEditors&)> act;
    std::string stored;
    Log log;
    bool open;
  };
  // Picking a different choice reports and then clicks, picking the same one is silent, typing and
  // leaving stores silently, Enter reports even unchanged, and leaving an editor that never had
  // focus keeps it open.
  const std::vector<Case> cases = {
      {"pick another", [](ports::HeadlessChildEditors& e) { e.PickChoice(2); }, "64x64",
       {"ValueChange 2 7", "Click"}, false},
      {"pick the same", [](ports::HeadlessChildEditors& e) { e.PickChoice(1); }, "48x48", {}, false},
      {"type and leave", [](ports::HeadlessChildEditors& e) { e.TypeChoice("50x50"); e.ChoiceLosesFocus(); },
       "50x50", {}, false},
      {"type and Enter", [](ports::HeadlessChildEditors& e) { e.TypeChoice("50x50"); e.PressEnterInChoice(); },
       "50x50", {"ValueChange 2 7"}, false},
      {"Enter unchanged", [](ports::HeadlessChildEditors& e) { e.FocusChoice(); e.PressEnterInChoice(); },
       "48x48", {"ValueChange 2 7"}, false},
      {"leave without focus", [](ports::HeadlessChildEditors& e) { e.ChoiceLosesFocus(); }, "48x48", {}, true},
  };
  for (const Case& c : cases) {
    Editing t;
    t.Click(100, Editing::RowY(2));
    t.TakeLog();
    c.act(t.editors);
    EXPECT_EQ(t.list.ListFromKey("Size"), c.stored) << c.name;
    EXPECT_EQ(t.TakeLog(), c.log) << c.name;
    EXPECT_EQ(t.editors.ChoiceVisible(), c.open) << c.name;
  }
}

// A double click on a choice row: the row, its value before and after, and
// the events on the way.
struct StepCase {
  // Row index, value set before the double click, value expected after, and the events expected.
  int row;
  std::string before, after;
  Log log;
};

TEST(ListboxDoubleClick, StepsTheChoiceUnderThePointer) {
  // In a read-only list a double click steps to the next choice, a value not among them steps to
  // the first, and the placeholder row stays; ValueChange falls between DblClick and the second
  // MouseUp.
  const std::vector<StepCase> cases = {
      {1, "否", "是", {"MouseUp 1", "Click", "DblClick", "ValueChange 1 7", "MouseUp 1"}},
      {1, "是", "否", {"MouseUp 1", "Click", "DblClick", "ValueChange 1 7", "MouseUp 1"}},
      {1, "maybe", "是", {"MouseUp 1", "Click", "DblClick", "ValueChange 1 7", "MouseUp 1"}},
      {6, "Sans", "Sans", {"MouseUp 6", "Click", "DblClick", "MouseUp 6"}},  // a placeholder never steps
  };
  for (const StepCase& c : cases) {
    Editing t;
    t.list.SetList(c.row, c.before);
    t.list.SetEditable(false);
    t.TakeLog();
    t.DoubleClick(100, Editing::RowY(c.row));
    EXPECT_EQ(t.list.List(c.row), c.after) << c.before;
    EXPECT_EQ(t.TakeLog(), c.log) << c.before;
  }
}

TEST(ListboxDoubleClick, ADisabledRowStepsNothing) {
  Editing t;
  t.list.SetEditable(false);
  t.list.SetListIndex(2);
  t.list.SetItemEnabled(1, false);
  t.TakeLog();
  // Row 1 is disabled: its events still come, but neither it nor the selected row 2 changes.
  t.DoubleClick(100, Editing::RowY(1));
  EXPECT_EQ(t.list.List(1), "否");
  EXPECT_EQ(t.list.List(2), "48x48") << "the row selected before is not stepped either";
  EXPECT_EQ(t.TakeLog(), (Log{"MouseUp 1", "Click", "DblClick", "MouseUp 1"}));
}

// In an editable list the first click of a double click opens the choice
// editor over the cell, so the second press lands on the editor's field:
// the editor reports it and the row steps as on the list itself, once, with
// the editor folded away.
TEST(ListboxDoubleClick, TheSecondPressOnTheOpenedChoiceEditorSteps) {
  const std::vector<StepCase> cases = {
      {1, "否", "是", {"DblClick", "ValueChange 1 7"}},
      {2, "64x64", "32x32", {"DblClick", "ValueChange 2 7"}},  // the last choice wraps to the first
      {6, "Sans", "Sans", {"DblClick"}},                       // a placeholder never steps
  };
  for (const StepCase& c : cases) {
    Editing t;
    t.list.SetList(c.row, c.before);
    t.Click(100, Editing::RowY(c.row));
    ASSERT_TRUE(t.editors.ChoiceVisible()) << c.before;
    t.TakeLog();
    // The double click arrives at the open editor, not at the list, and still steps the row and
    // closes the editor.
    t.editors.DoubleClickChoice();
    EXPECT_EQ(t.list.List(c.row), c.after) << c.before;
    EXPECT_EQ(t.TakeLog(), c.log) << c.before;
    EXPECT_FALSE(t.editors.ChoiceVisible()) << c.before;
  }
}

// A double click on the list itself in an editable list: the first release
// opens the choice editor, the double click steps the row, and the release
// that ends it opens nothing (a list dropped down again would catch the
// next click); the next click opens the editor as usual.
TEST(ListboxDoubleClick, TheReleaseEndingADoubleClickOpensNoEditor) {
  Editing t;
  // In the editable list the first release opens the choice editor; the second release must not
  // open it again.
  t.DoubleClick(100, Editing::RowY(1));
  EXPECT_EQ(t.list.List(1), "是");
  EXPECT_EQ(t.TakeLog(), (Log{"MouseUp 1", "Click", "DblClick", "ValueChange 1 7", "MouseUp 1"}));
  EXPECT_FALSE(t.editors.ChoiceVisible());
  t.Click(100, Editing::RowY(1));
  EXPECT_TRUE(t.editors.ChoiceVisible());
}

TEST(ListboxPickers, ColourFolderAndFile) {
  struct Case {
    const char* name;
    int row;
    std::function<void(ports::ScriptedPickers&)> script;
    bool clearOnCancel;
    std::string stored;
    Log log;
  };
  // A colour pick of 0x0000FF is stored as "FF"; an unchanged or cancelled colour raises nothing,
  // while a cancelled folder or file pick still reports, and stores "" when clear-on-cancel is
  // set.
  const std::vector<Case> cases = {
      {"colour picked", 3, [](ports::ScriptedPickers& p) { p.colors.push_back(0x0000FFu); }, false, "FF",
       {"ValueChange 3 7"}},
      {"colour unchanged", 3, [](ports::ScriptedPickers& p) { p.colors.push_back(0xFFFFFFu); }, false, "FFFFFF", {}},
      {"colour cancelled", 3, [](ports::ScriptedPickers& p) { p.colors.push_back(std::nullopt); }, false, "FFFFFF", {}},
      {"folder picked", 4, [](ports::ScriptedPickers& p) { p.folders.push_back("/tmp/x"); }, false, "/tmp/x",
       {"ValueChange 4 7"}},
      {"folder cancelled", 4, [](ports::ScriptedPickers&) {}, false, "/home/u/out", {"ValueChange 4 7"}},
      {"folder cancelled, clear", 4, [](ports::ScriptedPickers&) {}, true, "", {"ValueChange 4 7"}},
      {"file picked", 5, [](ports::ScriptedPickers& p) { p.files.push_back("/tmp/b.PNG"); }, false, "/tmp/b.PNG",
       {"ValueChange 5 7"}},
      {"file cancelled, clear", 5, [](ports::ScriptedPickers&) {}, true, "", {"ValueChange 5 7"}},
  };
  for (const Case& c : cases) {
    Editing t;
    c.script(t.pickers);
    t.list.SetFileClear(c.row, c.clearOnCancel);
    t.list.SetFileFilter(c.row, "Pictures|*.png;*.jpg|All Files|*.*");
    t.Click(100, Editing::RowY(c.row));
    EXPECT_EQ(t.list.List(c.row), c.stored) << c.name;
    // The picker runs inside the release, so its ValueChange comes before that release's MouseUp
    // and Click.
    Log expected = c.log;
    expected.push_back("MouseUp " + std::to_string(c.row));
    expected.push_back("Click");
    EXPECT_EQ(t.TakeLog(), expected) << c.name;
  }
  // A fresh list with default filters: the colour picker starts from the value, the folder picker
  // takes the row title, and the file picker starts in the value's folder with the "All Files"
  // filter.
  Editing t;
  t.list.Settitletext(4, "Output folder");
  t.Click(100, Editing::RowY(3));
  t.Click(100, Editing::RowY(4));
  t.Click(100, Editing::RowY(5));
  ASSERT_EQ(t.pickers.calls.size(), 3u);
  EXPECT_EQ(t.pickers.calls[0].initial, "FFFFFF");
  EXPECT_EQ(t.pickers.calls[1].title, "Output folder");
  EXPECT_EQ(t.pickers.calls[1].initial, "/home/u/out");
  EXPECT_EQ(t.pickers.calls[2].title, "打开");
  EXPECT_EQ(t.pickers.calls[2].initial, "/home/u/pics");
  EXPECT_EQ(t.pickers.calls[2].filters, (std::vector<ports::FileFilter>{{"All Files", {"*.*"}}}));
}

TEST(ListboxChoices, PlaceholderTable) {
  struct Case {
    const char* items;
    std::vector<std::string> entries;
  };
  // Plain lists split on "|" keeping empty pieces, and "" gives one empty entry; "#a-b#" and
  // "#a-b-step#" count up and give nothing when descending; parts round half to even and
  // unreadable parts read as 0; unknown or differently cased names give nothing.
  const std::vector<Case> cases = {
      {"a|b||c", {"a", "b", "", "c"}},
      {"abc", {"abc"}},
      {"", {""}},
      {"#Boolean#", {"True", "False"}},
      {"#YesNo#", {"Yes", "No"}},
      {"#Percent10#", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"#1-5#", {"1", "2", "3", "4", "5"}},
      {"#5-20-5#", {"5", "10", "15", "20"}},
      {"#3-1#", {}},
      {"#2.5-4.5#", {"2", "3", "4"}},  // parts round half to even
      {"#x-3#", {"0", "1", "2", "3"}},  // an unreadable part counts as 0
      {"#Other#", {}},
      {"#fontsize#", {}},  // placeholders compare exactly
  };
  for (const Case& c : cases) EXPECT_EQ(ctlListbox::ChoiceList(c.items), c.entries) << c.items;
  // Percent100 lists 0 to 100 (101 entries); the A5 form steps by 5, giving 21 entries.
  EXPECT_EQ(ctlListbox::ChoiceList("#Percent100#").size(), 101u);
  EXPECT_EQ(ctlListbox::ChoiceList("#Percent100A5#").size(), 21u);
  EXPECT_EQ(ctlListbox::ChoiceList("#Percent100A10#").back(), "100");
  EXPECT_EQ(ctlListbox::ChoiceList("#FontSize#").size(), 18u);
  // A huge range stays within 64-bit arithmetic and a bounded list.
  const auto huge = ctlListbox::ChoiceList("#-9000000000000000000-9000000000000000000#");
  EXPECT_LE(huge.size(), 100000u);
  const auto wide = ctlListbox::ChoiceList("#0-99999999999#");
  EXPECT_EQ(wide.size(), 100000u);
  EXPECT_EQ(wide.front(), "0");
}

TEST(ListboxChoices, FontsAreSortedByTheirBytes) {
  // The font list is sorted by byte value, so upper case precedes lower case and "ä" comes after
  // ASCII; cBubbleSort orders the same way.
  const std::vector<std::string>& fonts = listcontrol::FontFamilies();
  ASSERT_FALSE(fonts.empty());
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  std::vector<std::string> names = {"a", "Zed", "B", "ä"};
  listcontrol::cBubbleSort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Zed", "a", "ä"}));
  // The same address on a second call shows the list is built once and kept.
  EXPECT_EQ(&listcontrol::FontFamilies(), &fonts) << "built once";
}

TEST(ListboxColorText, ConversionsTable) {
  struct Case {
    const char* text;
    uint32_t color;
  };
  // Text is read as hex in either case; empty or unreadable text gives 0, eight digits keep the
  // low 24 bits, and "GG00FF" gives 0x0000FF.
  const std::vector<Case> cases = {
      {"FF", 0x0000FF},         {"ff8000", 0xFF8000}, {"", 0},           {"C0C0C0", 0xC0C0C0},
      {"12345678", 0x345678},   {"GG00FF", 0x0000FF}, {"0", 0},          {"FFFFFF", 0xFFFFFF},
      {"zz", 0},                {"ABCDE", 0x0ABCDE},
  };
  for (const Case& c : cases) EXPECT_EQ(listcontrol::ColorFromText(c.text), c.color) << c.text;
  // ColorToText writes upper case hex without leading zeros and keeps all 32 bits, as "8000000F"
  // shows.
  EXPECT_EQ(listcontrol::ColorToText(gdi::RGB(192, 192, 192)), "C0C0C0");
  EXPECT_EQ(listcontrol::ColorToText(0), "0");
  EXPECT_EQ(listcontrol::ColorToText(255), "FF");
  EXPECT_EQ(listcontrol::ColorToText(0x8000000F), "8000000F");
  // Converting a 24-bit colour to text and back returns the same value.
  for (uint32_t c : {0u, 1u, 0xFFu, 0x123456u, 0xFFFFFFu}) {
    EXPECT_EQ(listcontrol::ColorFromText(listcontrol::ColorToText(c)), c);
  }
}

TEST(ListboxChoices, FileFilterParsing) {
  // Filters come in description|patterns pairs with ";" between patterns and case kept; empty text
  // or a description without patterns gives none.
  EXPECT_EQ(ports::ParseFileFilter("All Files|*.*"), (std::vector<ports::FileFilter>{{"All Files", {"*.*"}}}));
  EXPECT_EQ(ports::ParseFileFilter("Pictures|*.png;*.JPG|Text|*.txt"),
            (std::vector<ports::FileFilter>{{"Pictures", {"*.png", "*.JPG"}}, {"Text", {"*.txt"}}}));
  EXPECT_TRUE(ports::ParseFileFilter("").empty());
  EXPECT_TRUE(ports::ParseFileFilter("Lonely").empty());
}

}  // namespace
