// Every kept input of the text-file fuzz targets, read again under the same
// checks the targets make, so a finding stays fixed.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/clsReadString.h"
#include "app/text_decoding.h"
#include "support/testutil.h"

namespace {

// Lists every file in the target's corpus folder, skipping names that begin with a dot (which
// drops "." and ".."). A folder that cannot be opened gives an empty list, and the first test then
// reports that target as a failure.
std::vector<std::string> CorpusFiles(const std::string& target) {
  const std::string folder = testutil::SourceDir() + "/fuzz/corpus/" + target;
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    }
    ::closedir(dir);
  }
  return files;
}

// Runs the application's own UTF-8 check over the string's bytes, so texts holding NUL still count
// in full.
bool Utf8(const std::string& s) { return app::IsUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// Each kept input goes through both readers, the text decoder and the table loader. The decoded
// text must be valid UTF-8 with every carriage return gone, and every stored entry text must be
// valid UTF-8 too.
TEST(TextCorpus, EveryKeptInputReadsCleanly) {
  for (const char* target : {"read_string", "language_file"}) {
    const std::vector<std::string> files = CorpusFiles(target);
    EXPECT_FALSE(files.empty()) << target;
    for (const std::string& path : files) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(testutil::ReadFile(path, bytes)) << path;
      const std::string text = app::DecodeTextFile(bytes.data(), bytes.size());
      EXPECT_TRUE(Utf8(text)) << path;
      EXPECT_EQ(text.find('\r'), std::string::npos) << path;
      app::clsReadString table;
      // A null PumpEvents lets the load run with no event callback between lines.
      table.PumpEvents = nullptr;
      table.LoadResBytes(bytes.data(), bytes.size());
      // After any load the count is 0 or more, even with no entries, unlike a never-filled table,
      // which reports -1. It must also equal the length of the entries list.
      ASSERT_GE(table.Count(), 0) << path;
      EXPECT_EQ(static_cast<size_t>(table.Count()), table.Entries().size()) << path;
      for (const auto& e : table.Entries()) EXPECT_TRUE(Utf8(e.Text)) << path;
    }
  }
}

// The seeds are one language file in several encodings and line ends: each
// reads as the same entries.
TEST(TextCorpus, SeedsInEveryEncodingReadAlike) {
  std::vector<app::clsReadString::Entry> first;
  std::string firstName;
  for (const std::string& path : CorpusFiles("read_string")) {
    // Only the files whose names hold "/seed-" are compared; every other kept input is skipped
    // here.
    if (path.find("/seed-") == std::string::npos) continue;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(testutil::ReadFile(path, bytes));
    app::clsReadString table;
    table.PumpEvents = nullptr;
    table.LoadResBytes(bytes.data(), bytes.size());
    std::vector<app::clsReadString::Entry> entries = table.Entries();
    // The first seed read becomes the reference for all the others. Requiring more than 10 entries
    // keeps a reference that read almost nothing from making every later comparison pass
    // trivially.
    if (firstName.empty()) {
      first = entries;
      firstName = path;
      ASSERT_GT(first.size(), 10u);
      continue;
    }
    ASSERT_EQ(entries.size(), first.size()) << path << " vs " << firstName;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].ResId, first[i].ResId) << path;
      EXPECT_EQ(entries[i].Text, first[i].Text) << path;
    }
  }
}

}  // namespace
