// The folder search, checked against GNU find on a made tree.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/clsFindFileApi.h"
#include "platform/base/vb.h"
#include "support/testutil.h"

namespace {

// A tree with upper- and lower-case names, hidden files and folders, links to
// files and folders, a link loop, a dangling link, a pipe and names that are
// not UTF-8.
class SearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script =
        "cd " + testutil::ShellQuote(dir_.path()) +
        " && mkdir -p root/sub/deep root/sub/.hid root/.hiddendir root/Folder.png root/\"$(printf 'bad\\376')\""
        " && cd root"
        " && printf 1 > a.png && printf 22 > B.PNG && printf 333 > c.txt && printf 4444 > .hidden.png"
        " && printf 5 > noext && printf 66 > 中文.png && printf 7 > sub/d.png && printf 8 > sub/.hid/e.png"
        " && printf 9 > sub/deep/f.PnG && printf 10 > .hiddendir/g.png && printf 11 > \"$(printf 'bad\\376')\"/h.png"
        " && printf 12 > \"$(printf 'name\\377.png')\""
        " && ln -s sub linkdir && ln -s .. sub/deep/loop && ln -s a.png linkfile.png && ln -s nowhere dangling.png"
        " && mkfifo pipe.png";
    ASSERT_EQ(testutil::Run(script), 0);
    root_ = dir_.File("root");
  }

  // What GNU find lists for the same question: without -L it enters no
  // linked folder; -xtype looks through links. Names that are not UTF-8 are
  // left out, with everything below them.
  std::vector<std::string> Find(const std::string& test, bool sub) const {
    std::string out;
    const std::string cmd = "find " + testutil::ShellQuote(root_) + " -mindepth 1" + (sub ? "" : " -maxdepth 1") +
                            " " + test + " -print0";
    EXPECT_EQ(testutil::Run(cmd, &out), 0) << cmd;
    std::vector<std::string> paths;
    for (size_t pos = 0; pos < out.size();) {
      const size_t end = out.find('\0', pos);
      const std::string path = out.substr(pos, end - pos);
      if (g_utf8_validate(path.c_str(), -1, nullptr)) paths.push_back(path);
      pos = end + 1;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  testutil::TempDir dir_;
  std::string root_;
};

TEST_F(SearchTree, ListsWhatGnuFindLists) {
  const struct {
    const char* wildcard;
    int32_t attributes;
    bool sub;
    const char* findTest;
  } cases[] = {
      {"*.*", 8, true, "-xtype f"},
      {"*.*", 8, false, "-xtype f"},
      {"*.png", 8, true, "-iname '*.png' -xtype f"},
      {"*.PNG", 8, false, "-iname '*.PNG' -xtype f"},
      {"?.png", 8, true, "-iname '?.png' -xtype f"},
      {"*", 16, true, "-xtype d"},
      {"*.png", 24, true, "-iname '*.png' \\( -xtype f -o -xtype d \\)"},
      {"*", 10, true, "-name '.*' -xtype f"},
      {"*", 18, true, "-name '.*' -xtype d"},
      {"中*", 8, true, "-name '中*' -xtype f"},
  };
  for (const auto& c : cases) {
    app::clsFindFileApi search;
    search.FindFiles(root_, c.wildcard, c.attributes, c.sub);
    std::vector<std::string> got = search.Paths();
    // Folders first, then their subfolders: the depth never falls.
    for (size_t i = 1; i < got.size(); ++i) {
      EXPECT_LE(std::count(got[i - 1].begin(), got[i - 1].end(), '/'), std::count(got[i].begin(), got[i].end(), '/'))
          << c.wildcard << " " << got[i];
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, Find(c.findTest, c.sub)) << c.wildcard << " " << c.attributes << " " << c.sub;
    EXPECT_EQ(search.Count(), static_cast<double>(got.size()));
  }
}

TEST_F(SearchTree, ResultsCountsSizesAndIndexes) {
  app::clsFindFileApi search;
  EXPECT_EQ(search.Count(), 0);
  EXPECT_THROW(search.Files(1), vb::Error);
  search.FindFiles(root_ + "/", "*.png", 8, false);
  // Sorted by name within the folder: ".hidden.png" (4) "B.PNG" (2) "a.png" (1)
  // "linkfile.png" (1, through the link) "中文.png" (2).
  const std::vector<std::string> expected = {root_ + "/.hidden.png", root_ + "/B.PNG", root_ + "/a.png",
                                             root_ + "/linkfile.png", root_ + "/中文.png"};
  EXPECT_EQ(search.Paths(), expected);
  EXPECT_EQ(search.Size(), 10);
  EXPECT_EQ(search.Files(1), expected[0]);
  EXPECT_EQ(search.Files(4.6), expected[4]);
  EXPECT_EQ(search.Files(1.5), expected[1]);  // halves to even
  for (double bad : {0.0, 0.4, 5.6, -1.0}) {
    try {
      search.Files(bad);
      ADD_FAILURE() << bad;
    } catch (const vb::Error& e) {
      EXPECT_EQ(e.number(), 9);
    }
  }
  // Nothing without a file or folder bit; a new search drops the old result.
  search.FindFiles(root_, "*.*", 2, true);
  EXPECT_EQ(search.Count(), 0);
  EXPECT_EQ(search.Size(), 0);
  search.FindFiles(root_ + "/missing", "*.*", 8, true);
  EXPECT_EQ(search.Count(), 0);
}

TEST(FolderSearch, SizesAddUpBeyondFourGigabytes) {
  testutil::TempDir dir;
  ASSERT_EQ(testutil::Run("cd " + testutil::ShellQuote(dir.path()) + " && truncate -s 5G big.bin && printf abc > small"),
            0);
  app::clsFindFileApi search;
  search.FindFiles(dir.path(), "*.*", 8, false);
  EXPECT_EQ(search.Size(), 5368709120.0 + 3);
}

TEST(FolderSearch, WildcardsMatchWithoutCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "noext", true},      {"*.*", ".hidden", true},  {"*", "", true},
      {"*.png", "A.PNG", true},    {"*.png", "a.png.txt", false}, {"?.png", "ab.png", false},
      {"?.png", "中.png", true},   {"a*b*c", "aXbYbZc", true},  {"a*b*c", "aXbYbZ", false},
      {"*x", "xxxx", true},        {"Ä*", "äpfel", true},       {"", "a", false},
      {"[ab].png", "a.png", false}, {"[ab].png", "[AB].PNG", true},
  };
  for (const auto& c : cases) EXPECT_EQ(app::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
