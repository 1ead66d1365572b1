// The size of a choice editor's drop-down list, worked out without a
// display: as wide as the widest choice (never narrower than the field), as
// tall as the rows up to the limit, then whole rows and a scroll bar.
#include <gtest/gtest.h>

#include "platform/ports/child_editors.h"

namespace {

TEST(DropDownSize, WidthAndHeightTable) {
  ports::DropDownMetrics m;
  m.fieldWidth = 80;
  m.textPadding = 12;
  m.rowHeight = 23;
  m.scrollbarWidth = 14;
  m.maxWidth = 480;
  m.maxHeight = 220;
  struct Case {
    const char* name;
    int widest;
    size_t rows;
    ports::DropDownSize want;
  };
  const Case cases[] = {
      {"three short choices: the field's width, three rows", 30, 3, {80, 69, false}},
      {"long names: the text and its room", 150, 5, {162, 115, false}},
      {"exactly at the limit: no scroll bar", 150, 9, {162, 207, false}},
      {"one row more than fits: whole rows and the scroll bar", 150, 10, {176, 207, true}},
      {"a thousand fonts", 200, 1000, {226, 207, true}},
      {"a name wider than the limit", 900, 4, {480, 92, false}},
      {"no choices: one empty row", 0, 0, {80, 23, false}},
  };
  for (const Case& c : cases) {
    m.widestText = c.widest;
    EXPECT_EQ(ports::DropDownSizeFor(m, c.rows), c.want) << c.name;
  }
}

TEST(DropDownSize, AWideFieldAndOddMetrics) {
  ports::DropDownMetrics m;
  m.fieldWidth = 600;  // wider than the limit: the list is as wide as the field
  m.widestText = 40;
  m.rowHeight = 20;
  m.maxWidth = 480;
  m.maxHeight = 15;  // less than one row: still one row, scrolling
  EXPECT_EQ(ports::DropDownSizeFor(m, 3), (ports::DropDownSize{600, 20, true}));
  m.rowHeight = 0;  // no height known: a pixel a row
  m.maxHeight = 0;  // no limit
  EXPECT_EQ(ports::DropDownSizeFor(m, 3), (ports::DropDownSize{600, 3, false}));
}

}  // namespace
