// Where the installed program finds the data installed with it
// (cmake/DataFolder.cmake, which installs the masks and compiles in the way
// to them), in a small project of the test's own: its program, installed as
// the real one is, prints the way it was compiled with, and the program's
// folder search (app::TextSources) follows it from the installed program's
// folder. Each case is a real configuration and install: the usual layout
// under a prefix other than the one configured, folders of its own
// relative to the prefix, an absolute CMAKE_INSTALL_DATADIR under a prefix
// of another depth, a program at an absolute CMAKE_INSTALL_BINDIR, folders
// that climb out of the prefix ("../bin" under .../usr/local puts the
// program in .../usr/bin; "../share"), and DESTDIR staging with a relative,
// an absolute and a climbing folder (an absolute one is a fixed place,
// found there once the staged tree is in place). The install warns, naming
// both places, exactly where the program will not find the data it
// installs: under a prefix other than the one configured, for a program at
// a fixed place, or at a climbing folder whose prefix ends in other
// folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The text with each run of spaces and line ends as one space (the tool
// wraps a warning's lines at spaces).
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char ch : text) {
    const bool space = ch == ' ' || ch == '\n';
    if (!space) {
      line += ch;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

TEST(DataFolder, TheInstalledProgramFindsItsDataForAnyPrefixDataFolderAndStaging) {
  if (!testutil::HaveTool("cmake")) GTEST_SKIP() << "cmake is needed";
  testutil::TempDir dir;
  const fs::path project = dir.File("project");
  Put(project / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(data CXX)\ninclude(\"" +
                                      testutil::SourceDir() +
                                      "/cmake/DataFolder.cmake\")\n"
                                      "add_executable(program program.cpp)\n"
                                      "install(TARGETS program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})\n"
                                      "deverovu_install_data(program Mask)\n");
  Put(project / "program.cpp", "#include <cstdio>\nint main() { std::puts(DEVEROVU_DATA_FROM_PROGRAM); }\n");
  Put(project / "Mask/m.png", "m");
  const std::string t = dir.path();
  const struct {
    const char* what;
    std::string options;    // the configuration's
    std::string prefix;     // cmake --install --prefix; "" for the one configured
    std::string destdir;    // DESTDIR of the install; "" for none
    std::string program;    // the installed program, where the install put it
    std::string found;      // the data folder its search finds
    std::string installed;  // where the install put that folder
    bool warned = false;    // whether the install warns that they differ
  } cases[] = {
      {"the usual layout under another prefix", "-DCMAKE_INSTALL_PREFIX=" + t + "/configured", t + "/a/b/c", "",
       t + "/a/b/c/bin/program", t + "/a/b/c/share/deverovu", t + "/a/b/c/share/deverovu"},
      {"folders of its own below the prefix",
       "-DCMAKE_INSTALL_BINDIR=libexec/deverovu -DCMAKE_INSTALL_DATADIR=lib/data", t + "/p", "",
       t + "/p/libexec/deverovu/program", t + "/p/lib/data/deverovu", t + "/p/lib/data/deverovu"},
      {"an absolute data folder under a prefix of another depth", "-DCMAKE_INSTALL_DATADIR=" + t + "/dvdata",
       t + "/x/y", "", t + "/x/y/bin/program", t + "/dvdata/deverovu", t + "/dvdata/deverovu"},
      {"a program at an absolute folder", "-DCMAKE_INSTALL_PREFIX=" + t + "/pre -DCMAKE_INSTALL_BINDIR=" + t + "/fixed",
       "", "", t + "/fixed/program", t + "/pre/share/deverovu", t + "/pre/share/deverovu"},
      {"staged under DESTDIR", "-DCMAKE_INSTALL_PREFIX=/usr", "", t + "/stage", t + "/stage/usr/bin/program",
       t + "/stage/usr/share/deverovu", t + "/stage/usr/share/deverovu"},
      {"staged under DESTDIR with an absolute data folder",
       "-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_DATADIR=/opt/dvdata", "", t + "/stage2",
       t + "/stage2/usr/bin/program", "/opt/dvdata/deverovu", t + "/stage2/opt/dvdata/deverovu"},
      {"a program folder that climbs out of the prefix",
       "-DCMAKE_INSTALL_PREFIX=" + t + "/usr/local -DCMAKE_INSTALL_BINDIR=../bin", "", "", t + "/usr/bin/program",
       t + "/usr/local/share/deverovu", t + "/usr/local/share/deverovu"},
      {"a program folder that climbs out of the prefix, staged under DESTDIR",
       "-DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_BINDIR=../bin", "", t + "/stage3",
       t + "/stage3/usr/bin/program", t + "/stage3/usr/local/share/deverovu", t + "/stage3/usr/local/share/deverovu"},
      {"a program folder that climbs out of another prefix ending in the same folder",
       "-DCMAKE_INSTALL_PREFIX=" + t + "/usr/local -DCMAKE_INSTALL_BINDIR=../bin", t + "/opt/local", "",
       t + "/opt/bin/program", t + "/opt/local/share/deverovu", t + "/opt/local/share/deverovu"},
      {"a data folder that climbs out of the prefix, under another prefix", "-DCMAKE_INSTALL_DATADIR=../share",
       t + "/q/r", "", t + "/q/r/bin/program", t + "/q/share/deverovu", t + "/q/share/deverovu"},
      {"a program folder that climbs out of another prefix ending in another folder (warned)",
       "-DCMAKE_INSTALL_PREFIX=" + t + "/usr/local -DCMAKE_INSTALL_BINDIR=../bin", t + "/w/other", "",
       t + "/w/bin/program", t + "/w/local/share/deverovu", t + "/w/other/share/deverovu", true},
      {"a program at an absolute folder under another prefix (warned)",
       "-DCMAKE_INSTALL_PREFIX=" + t + "/pre2 -DCMAKE_INSTALL_BINDIR=" + t + "/fixed2", t + "/elsewhere", "",
       t + "/fixed2/program", t + "/pre2/share/deverovu", t + "/elsewhere/share/deverovu", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string build = dir.File("build" + std::to_string(++n));
    std::string out;
    ASSERT_EQ(testutil::Run("cmake -S " + testutil::ShellQuote(project.string()) + " -B " +
                                testutil::ShellQuote(build) + " " + c.options + " 2>&1",
                            &out),
              0)
        << out;
    ASSERT_EQ(testutil::Run("cmake --build " + testutil::ShellQuote(build) + " 2>&1", &out), 0) << out;
    ASSERT_EQ(testutil::Run((c.destdir.empty() ? "env -u DESTDIR" : "env DESTDIR=" + testutil::ShellQuote(c.destdir)) +
                                " cmake --install " + testutil::ShellQuote(build) +
                                (c.prefix.empty() ? "" : " --prefix " + testutil::ShellQuote(c.prefix)) + " 2>&1",
                            &out),
              0)
        << out;
    ASSERT_TRUE(fs::is_regular_file(c.installed + "/Mask/m.png")) << out;
    const bool warned = out.find("CMake Warning") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << out;
    if (c.warned) {
      const std::string told = OneLine(out);
      EXPECT_NE(told.find("will look for its data in " + c.found + ","), std::string::npos) << out;
      EXPECT_NE(told.find("the data is installed in " + c.installed + ":"), std::string::npos) << out;
    }
    ASSERT_EQ(testutil::Run(testutil::ShellQuote(c.program), &out), 0) << c.program;
    app::TextSources sources;
    sources.programFolder = fs::path(c.program).parent_path().string();
    sources.dataFromProgram = out.substr(0, out.find('\n'));
    EXPECT_EQ(sources.InstalledDataFolder(), c.found) << "compiled in: " << sources.dataFromProgram;
  }
}

}  // namespace
