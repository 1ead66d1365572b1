// The build's copy of a folder (cmake/Mirror.cmake, which keeps build/Mask
// the same as data/Mask), in a small project of the test's own built with
// each generator the machine has: after every change a checkout or a person
// makes (a file changed, files and folders added or removed, a file that
// became a folder, a copy deleted by hand), one build makes the copy the
// same as its source again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every entry below a folder, sorted: a folder as "name/", a file as
// "name=its bytes".
std::string Tree(const fs::path& folder) {
  std::vector<std::string> entries;
  if (fs::is_directory(folder)) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(e.path(), folder).string();
      if (e.is_directory()) {
        entries.push_back(name + "/");
      } else {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        entries.push_back(name + "=" + bytes.str());
      }
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const std::string& e : entries) text += e + "\n";
  return text;
}

TEST(MirrorFolder, EveryBuildMakesTheCopyTheSameAsItsSource) {
  if (!testutil::HaveTool("cmake")) GTEST_SKIP() << "cmake is needed";
  const struct {
    const char* generator;
    const char* tool;
  } generators[] = {{"Ninja", "ninja"}, {"Unix Makefiles", "make"}};
  int tried = 0;
  for (const auto& g : generators) {
    if (!testutil::HaveTool(g.tool)) continue;
    ++tried;
    SCOPED_TRACE(g.generator);
    testutil::TempDir dir;
    const fs::path project = dir.File("project"), build = dir.File("build");
    const fs::path source = project / "Mask", copy = build / "Mask";
    Put(project / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(mirror NONE)\ninclude(\"" +
                                        testutil::SourceDir() +
                                        "/cmake/Mirror.cmake\")\n"
                                        "deverovu_mirror_folder(masks \"${CMAKE_CURRENT_SOURCE_DIR}/Mask\" "
                                        "\"${CMAKE_CURRENT_BINARY_DIR}/Mask\")\n");
    Put(source / "a.png", "a");
    Put(source / "sub/b.png", "b");
    std::string out;
    ASSERT_EQ(testutil::Run("cmake -S " + testutil::ShellQuote(project.string()) + " -B " +
                                testutil::ShellQuote(build.string()) + " -G " + testutil::ShellQuote(g.generator) +
                                " 2>&1",
                            &out),
              0)
        << out;
    const std::string buildCommand = "cmake --build " + testutil::ShellQuote(build.string()) + " 2>&1";
    ASSERT_EQ(testutil::Run(buildCommand, &out), 0) << out;
    EXPECT_EQ(Tree(copy), "a.png=a\nsub/\nsub/b.png=b\n");

    const struct {
      const char* change;
      std::function<void()> make;
    } changes[] = {
        {"a file changed", [&] { Put(source / "a.png", "A2"); }},
        {"files and a folder added",
         [&] {
           Put(source / "c.png", "c");
           Put(source / "new/d.png", "d");
         }},
        {"a file and its folder removed", [&] { fs::remove_all(source / "sub"); }},
        {"a file that became a folder",
         [&] {
           fs::remove(source / "a.png");
           Put(source / "a.png/e.png", "e");
         }},
        {"a copy deleted by hand", [&] { fs::remove(copy / "c.png"); }},
    };
    for (const auto& c : changes) {
      // A change after the last build, in file times of whole seconds too.
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      c.make();
      ASSERT_EQ(testutil::Run(buildCommand, &out), 0) << c.change << "\n" << out;
      EXPECT_EQ(Tree(copy), Tree(source)) << c.change << "\n" << out;
    }
    EXPECT_EQ(Tree(copy), "a.png/\na.png/e.png=e\nc.png=c\nnew/\nnew/d.png=d\n");
  }
  if (tried == 0) GTEST_SKIP() << "neither ninja nor make";
}

}  // namespace
