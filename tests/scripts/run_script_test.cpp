// The start script (scripts/run.sh) in a copy of the scripts folder whose
// set-up step, compiler front end and program are stand-ins that log what
// they were asked: it builds the program alone, and without a graphical
// session it says so in one line and builds nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/testutil.h"

namespace {

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string scripts = dir.File("root/scripts");
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(scripts) + " " + testutil::ShellQuote(dir.File("bin")) +
                            " " + testutil::ShellQuote(dir.File("build"))),
              0);
    for (const char* name : {"run.sh", "build.sh"})
      ASSERT_EQ(testutil::Run("cp " + testutil::ShellQuote(testutil::SourceDir() + "/scripts/" + name) + " " +
                              testutil::ShellQuote(scripts)),
                0);
    Script(scripts + "/setup.sh", "echo setup >> " + testutil::ShellQuote(Log()));
    Script(dir.File("bin/cmake"), "echo cmake \"$@\" >> " + testutil::ShellQuote(Log()));
    Script(dir.File("build/deverovu"), "echo started \"$@\"");
    std::ofstream(dir.File("build/CMakeCache.txt")) << "# configured\n";
  }
  void Script(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(testutil::Run("chmod +x " + testutil::ShellQuote(path)), 0);
  }
  std::string Log() { return dir.File("log"); }
  std::string LogText() {
    std::ifstream in(Log());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the script with `display` set ("" unsets both display variables);
  // its exit status, standard output and standard error.
  int Start(const std::string& display, std::string& out, std::string& err) {
    const std::string errFile = dir.File("err");
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY PATH=" + testutil::ShellQuote(dir.File("bin")) + ":\"$PATH\"" +
                      " DEVEROVU_BUILD_DIR=" + testutil::ShellQuote(dir.File("build"));
    if (!display.empty()) env += " DISPLAY=" + display;
    const int rc = testutil::Run(env + " bash " + testutil::ShellQuote(dir.File("root/scripts/run.sh")) +
                                     " picture.png 2>" + testutil::ShellQuote(errFile),
                                 &out);
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    err = s.str();
    return rc;
  }
  testutil::TempDir dir;
};

TEST_F(RunScriptTest, BuildsOnlyTheProgramThenStartsIt) {
  std::string out, err;
  EXPECT_EQ(Start(":99", out, err), 0) << err;
  EXPECT_EQ(out, "started picture.png\n");
  const std::string log = LogText();
  EXPECT_EQ(log.rfind("setup\n", 0), 0u) << log;
  EXPECT_NE(log.find("cmake --build " + dir.File("build")), std::string::npos) << log;
  EXPECT_NE(log.find("--target deverovu\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("cmake -S"), std::string::npos) << "configured already: " << log;
}

TEST_F(RunScriptTest, WithoutAGraphicalSessionOneLineAndNothingBuilt) {
  std::string out, err;
  EXPECT_NE(Start("", out, err), 0);
  EXPECT_EQ(out, "");
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_NE(err.find("graphical session"), std::string::npos) << err;
  EXPECT_EQ(LogText(), "") << "nothing set up or built";
}

}  // namespace
