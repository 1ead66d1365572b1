// Replays every kept fuzz input (seeds and former crashers under
// fuzz/corpus/<target>/) through the same entry points the fuzzers use.
// Each input runs under a watchdog: one that does not end (the slowest take
// a few seconds) ends the test as a failure naming it.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "entries/fuzz_entries.h"
#include "support/testutil.h"
#include "support/watchdog.h"

namespace {

using Entry = int (*)(const uint8_t*, size_t);

// How long one input may take (times testutil::kPatience).
constexpr double kInputSeconds = 20;

std::vector<std::string> CorpusFiles(const std::string& target) {
  std::vector<std::string> files;
  const std::string dir = testutil::SourceDir() + "/fuzz/corpus/" + target;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    files.push_back(dir + "/" + e->d_name);
  }
  ::closedir(d);
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<std::pair<const char*, Entry>> {};

TEST_P(FuzzReplay, EveryKeptInputRunsClean) {
  const auto [target, entry] = GetParam();
  // The folder must be found, or nothing would be replayed.
  const std::string dir = testutil::SourceDir() + "/fuzz/corpus/" + target;
  DIR* d = ::opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  ::closedir(d);
  for (const std::string& file : CorpusFiles(target)) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(testutil::ReadFile(file, data)) << file;
    SCOPED_TRACE(file);
    testutil::WithinTime(kInputSeconds, "the replay of " + file, [&] { entry(data.data(), data.size()); });
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values(std::make_pair("png", &codecs::fuzz::Png),
                                           std::make_pair("inflate", &codecs::fuzz::Inflate),
                                           std::make_pair("gif", &codecs::fuzz::Gif),
                                           std::make_pair("ico", &codecs::fuzz::Ico),
                                           std::make_pair("bmp", &codecs::fuzz::Bmp),
                                           std::make_pair("tga", &codecs::fuzz::Tga),
                                           std::make_pair("header", &codecs::fuzz::ImageHeader),
                                           std::make_pair("imageio", &codecs::fuzz::Imageio),
                                           std::make_pair("compose", &codecs::fuzz::Compose),
                                           std::make_pair("source_cache", &codecs::fuzz::SourceCache)),
                         [](const auto& test) { return std::string(test.param.first); });

}  // namespace
