// The numbered text table and the decoding of hand-written text files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/clsReadString.h"
#include "app/text_decoding.h"
#include "platform/base/fileio.h"
#include "platform/base/vb.h"
#include "support/declared_pictures.h"
#include "support/testutil.h"

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

// Loads the text with no event pump and returns the (id, text) pairs in table order. It also
// checks that Count agrees with the number of pairs, so every case that goes through Read checks
// that rule as well.
Entries Read(const std::string& text) {
  app::clsReadString table;
  table.PumpEvents = nullptr;
  table.LoadResBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  Entries out;
  for (const auto& e : table.Entries()) out.emplace_back(e.ResId, e.Text);
  EXPECT_EQ(table.Count(), static_cast<int>(out.size()));
  return out;
}

// An entry is a number, one space, then text up to a comma or a line end. A quote before the
// number lets the text run across commas and lines to the closing quote, or to the end of the
// file. Blanks before the number and spaces after the text go, but a trailing tab stays; a tab is
// no separator. Repeated ids from a file are all kept.
TEST(NumberedTextTable, ReadsEntriesByTheFileRules) {
  const struct {
    const char* file;
    Entries expected;
  } cases[] = {
      {"101 确定", {{101, "确定"}}},
      {"101   确定", {{101, "  确定"}}},  // spaces after the first belong to the text
      {"   101 确定   \n", {{101, "确定"}}},
      {"101 a,b", {{101, "a"}}},  // a comma ends the entry; "b" is no entry
      {"101 a, 102 b", {{101, "a"}, {102, "b"}}},
      {"\"101 a,b\"", {{101, "a,b"}}},
      {"\"101 two\nlines\"\n102 x", {{101, "two\nlines"}, {102, "x"}}},
      {"\"101 a\" dropped, 102 b", {{101, "a"}, {102, "b"}}},
      {"\"101 runs to the end, no close", {{101, "runs to the end, no close"}}},
      {"101 \"quoted\" inside", {{101, "\"quoted\" inside"}}},
      {"101\n101   \n  \n,,\n", {}},
      {"hello world\nOK 5", {}},
      {"-5 minus\n+7 plus", {{-5, "minus"}, {7, "plus"}}},
      {"70000 big\n-32769 small\n1e30 huge\n1e-400 tiny", {{0, "big"}, {0, "small"}, {0, "huge"}, {0, "tiny"}}},
      {"1.5 a\n2.5 b\n.5e1 c\n32767 d\n-32768 e", {{2, "a"}, {2, "b"}, {5, "c"}, {32767, "d"}, {-32768, "e"}}},
      {"0x10 hex\n1e x\ninf x\nnan x\n1,5 x", {{5, "x"}}},
      {"\t101 tab before\n102 tab after\t\n103\ttab between", {{101, "tab before"}, {102, "tab after\t"}}},
      {"101 lf\n102 crlf\r\n103 cr\r104 end", {{101, "lf"}, {102, "crlf"}, {103, "cr"}, {104, "end"}}},
      {"120 first\n120 second", {{120, "first"}, {120, "second"}}},
      {"", {}},
  };
  // Ids are read as decimal numbers and rounded to even: 1.5 and 2.5 both give 2, and .5e1 gives
  // 5. Values outside -32768..32767, such as 70000 or 1e30, store 0, as does 1e-400. Hex, a bare
  // exponent, inf and nan give no entry. "1,5 x" is cut at the comma, so only "5 x" stays.
  for (const auto& c : cases) EXPECT_EQ(Read(c.file), c.expected) << c.file;
}

// Count is -1 for a table that was never filled or was emptied by removals, and 0 after
// ClearResTable. FindResID gives an index or -1.
TEST(NumberedTextTable, LookUpAndEditKeepTheCountRules) {
  app::clsReadString t;
  EXPECT_EQ(t.Count(), -1);
  EXPECT_EQ(t.FindResID(101), -1);
  EXPECT_EQ(t.GetResString(101, "default"), "default");
  t.AddResString(101, "a");
  t.AddResString(102, "b");
  t.AddResString(103, "c");
  EXPECT_EQ(t.Count(), 3);
  try {
    t.AddResString(102, "again");
    ADD_FAILURE() << "a second 102 was accepted";
  } catch (const vb::Error& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_STREQ(e.what(), "ID already exsits in the table. [102]");
  }
  EXPECT_EQ(t.Count(), 3);
  t.SetResString(102, "B");
  // SetResString changes an existing entry only: id 999 is not added.
  t.SetResString(999, "nobody");
  EXPECT_EQ(t.GetResString(102), "B");
  EXPECT_EQ(t.FindResID(999), -1);
  // Removing an entry moves the later ones down: 102 goes from index 1 to 0.
  t.RemoveResString(101);
  EXPECT_EQ(t.FindResID(102), 0);
  EXPECT_EQ(t.FindResID(103), 1);
  t.RemoveResString(102);
  t.RemoveResString(103);
  // Removing the last entry returns the count to -1, not 0. Removing an id that is absent (the
  // second 103) changes nothing.
  EXPECT_EQ(t.Count(), -1);
  EXPECT_EQ(t.FindResID(103), -1);
  t.RemoveResString(103);
  t.AddResString(104, "d");
  EXPECT_EQ(t.FindResID(104), 0);
  // Unlike removals, ClearResTable leaves a count of 0.
  t.ClearResTable();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.GetResString(104, "gone"), "gone");
}

// EmumResTable is called once for each stored entry with its id and text. PumpEvents is called
// once for each line read, including lines that give no entry; the final line end starts no
// further line.
TEST(NumberedTextTable, LoadRaisesItsEventAndPumpsOncePerEntry) {
  const std::string text = "101 a\nskipped\n102 b\n\n";
  app::clsReadString t;
  Entries seen;
  int pumps = 0;
  t.EmumResTable = [&](int16_t& id, std::string& s) { seen.emplace_back(id, s); };
  t.PumpEvents = [&] { ++pumps; };
  t.LoadResBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(seen, (Entries{{101, "a"}, {102, "b"}}));
  EXPECT_EQ(pumps, 4);  // "101 a", "skipped", "102 b" and the empty line
  seen.clear();
  // A second load replaces the table: its count is 0 afterwards, not the 2 entries from before.
  t.LoadResBytes(reinterpret_cast<const uint8_t*>("\n \n"), 3);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(t.Count(), 0);
}

// The round trip keeps leading spaces, negative ids and "|" in texts. Text after a comma is lost
// ("cut, here" comes back as "cut"), trailing spaces go, and an entry with empty text does not
// come back, so 6 entries load back as 5.
TEST(NumberedTextTable, FilesRoundTripAndAMissingFileChangesNothing) {
  testutil::TempDir dir;
  app::clsReadString t;
  t.AddResString(101, "确定");
  t.AddResString(-7, "  leading spaces stay");
  t.AddResString(300, "无|平滑|锐化");
  t.AddResString(102, "cut, here");
  t.AddResString(103, "trailing spaces go   ");
  t.AddResString(104, "");
  const std::string path = dir.File("language.ini");
  t.SaveResTable(path);
  app::clsReadString back;
  back.PumpEvents = nullptr;
  ASSERT_TRUE(back.LoadResFile(path));
  Entries got;
  for (const auto& e : back.Entries()) got.emplace_back(e.ResId, e.Text);
  EXPECT_EQ(got, (Entries{{101, "确定"},
                          {-7, "  leading spaces stay"},
                          {300, "无|平滑|锐化"},
                          {102, "cut"},
                          {103, "trailing spaces go"}}));

  // A failed load returns false, records error 9 with the path in its description, and leaves the
  // 5 loaded entries in place.
  EXPECT_FALSE(back.LoadResFile(dir.File("missing.ini")));
  ASSERT_TRUE(back.LastError());
  EXPECT_EQ(back.LastError()->number, 9);
  EXPECT_EQ(back.LastError()->description, "File Not Found:\n" + dir.File("missing.ini"));
  EXPECT_EQ(back.Count(), 5);
  EXPECT_FALSE(back.LoadResFile(dir.path()));  // a folder is no file

  app::clsReadString empty;
  empty.ClearResTable();
  empty.SaveResTable(dir.File("empty.ini"));
  // The vector starts with one byte so that an empty result shows ReadFile replaced its contents.
  std::vector<uint8_t> bytes{1};
  ASSERT_TRUE(testutil::ReadFile(dir.File("empty.ini"), bytes));
  EXPECT_TRUE(bytes.empty());
  // Saving into a folder that does not exist throws instead of returning quietly.
  EXPECT_THROW(t.SaveResTable(dir.File("no/such/folder.ini")), vb::Error);
}

// A table is never saved over the picture being worked on: a name that is
// a symbolic link or a hard link to the source photo is refused (error 75)
// and the photo stays byte for byte; a free name beside it is saved.
TEST(NumberedTextTable, ATableIsNeverSavedOverTheSource) {
  testutil::TempDir dir;
  const std::string photo = dir.File("photo.jpg");
  const std::vector<uint8_t> photoBytes =
      testutil::PhotoWithLinks(photo, dir.File("symbolic.ini"), dir.File("hard.ini"));
  ASSERT_FALSE(photoBytes.empty());
  // The guard learns the path of the picture being worked on through a callback; the refusals
  // below hold while it is in scope.
  const fileio::SourceGuard guard([&] { return photo; });
  app::clsReadString t;
  t.AddResString(101, "确定");
  for (const char* name : {"symbolic.ini", "hard.ini"}) {
    EXPECT_THROW(t.SaveResTable(dir.File(name)), vb::Error) << name;
    std::vector<uint8_t> now;
    ASSERT_TRUE(testutil::ReadFile(photo, now));
    EXPECT_TRUE(now == photoBytes) << "the photo was written over through " << name;
  }
  t.SaveResTable(dir.File("language.ini"));
  std::vector<uint8_t> saved;
  ASSERT_TRUE(testutil::ReadFile(dir.File("language.ini"), saved));
  // A saved entry is the id, one space, the text and a line feed.
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "101 确定\n");
}

TEST(NumberedTextTable, StopsAtTheLargestCount) {
  std::string text;
  // The ids cycle through 101..300, so most are repeats; file loads keep repeats, and so every
  // line could be stored.
  for (int i = 0; i < 33000; ++i) text += std::to_string(i % 200 + 101) + " t" + std::to_string(i) + "\n";
  const Entries got = Read(text);
  // Storing stops at 32767 entries, the largest count. Indexes 0..32766 are kept, which makes the
  // last text "t32766".
  ASSERT_EQ(got.size(), 32767u);
  EXPECT_EQ(got.back().second, "t32766");
}

// Files written by iconv in each encoding the reader accepts decode to the
// same text.
TEST(TextDecoding, EncodingsMarksAndLineEnds) {
  if (!testutil::HaveTool("iconv")) GTEST_SKIP() << "iconv missing";
  testutil::TempDir dir;
  // 乗 and 亅 end in the bytes "\" and "|" in GB18030.
  const std::string text = "101 确定\n102 乗亅,103 €\n";
  ASSERT_TRUE(testutil::WriteFile(dir.File("u8"), std::vector<uint8_t>(text.begin(), text.end())));
  // The UTF-16 files get their byte-order mark by converting a UTF-8 mark along with the text.
  // "CR" turns every line end into a lone carriage return.
  const struct {
    const char* name;
    const char* command;
  } files[] = {
      {"UTF-8", "cat u8"},
      {"UTF-8 with mark", "printf '\\357\\273\\277'; cat u8"},
      {"GB18030", "iconv -f UTF-8 -t GB18030 u8"},
      {"GB18030 with mark", "printf '\\357\\273\\277' | cat - u8 | iconv -f UTF-8 -t GB18030"},
      {"UTF-16 LE with mark", "printf '\\357\\273\\277' | cat - u8 | iconv -f UTF-8 -t UTF-16LE"},
      {"UTF-16 BE with mark", "printf '\\357\\273\\277' | cat - u8 | iconv -f UTF-8 -t UTF-16BE"},
      {"CR LF", "sed 's/$/\\r/' u8"},
      {"CR", "tr '\\n' '\\r' < u8"},
      {"GB18030 CR LF", "sed 's/$/\\r/' u8 | iconv -f UTF-8 -t GB18030"},
  };
  // Each command runs inside the temporary folder and its standard output is captured. Decoding
  // must give back the UTF-8 text exactly, with the mark dropped and every line end as a line
  // feed. The comma on the second line splits it into entries 102 and 103.
  for (const auto& f : files) {
    std::string bytes;
    ASSERT_EQ(testutil::Run("cd " + testutil::ShellQuote(dir.path()) + " && " + f.command, &bytes), 0) << f.name;
    const std::string decoded = app::DecodeTextFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(decoded, text) << f.name;
    EXPECT_EQ(Read(bytes), (Entries{{101, "确定"}, {102, "乗亅"}, {103, "€"}})) << f.name;
  }
}

// Each undecodable sequence becomes U+FFFD (bytes EF BF BD). A NUL byte passes through unchanged,
// and a UTF-16 mark followed by a single odd byte yields one replacement character.
TEST(TextDecoding, BrokenBytesBecomeReplacementCharacters) {
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"\xEF\xBB\xBF" "a\xFF" "b", "a\xEF\xBF\xBD" "b"},          // marked UTF-8 with a bad byte
      {"a\x81", "a\xEF\xBF\xBD"},                                 // GB18030 cut inside a character
      {"\xB0\xA1\x80x", "啊\xEF\xBF\xBD" "x"},                    // 0x80 is no GB18030 lead byte
      {std::string("a\0b", 3), std::string("a\0b", 3)},           // NUL is kept
      {"\xFF\xFE" "a", "\xEF\xBF\xBD"},                           // UTF-16 cut in half
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string got = app::DecodeTextFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(got, c.expected);
    // Whatever the input, the result must be valid UTF-8.
    EXPECT_TRUE(app::IsUtf8(reinterpret_cast<const uint8_t*>(got.data()), got.size()));
  }
}

}  // namespace
