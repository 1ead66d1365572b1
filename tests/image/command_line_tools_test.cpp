// The command-line tools built with the tests, as a new user meets them:
// --help, and arguments the tools cannot use.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

using testutil::ShellQuote;

// Tools are looked up under the build folder's tests directory, not on PATH.
std::string Tool(const std::string& name) { return testutil::BinaryDir() + "/tests/" + name; }

struct Outcome {
  int status;
  std::string out, err;
};

// Runs a tool with its working folder in `dir`.
Outcome RunTool(const testutil::TempDir& dir, const std::string& tool, const std::string& args) {
  Outcome o;
  // stderr goes to a hidden file inside dir and is removed after reading, so Listing later shows
  // only what the tool itself wrote. args is not quoted, so a case can pass several words and
  // shell quoting such as ''.
  const std::string errFile = dir.File(".stderr");
  o.status = testutil::Run("cd " + ShellQuote(dir.path()) + " && " + ShellQuote(Tool(tool)) + " " + args + " 2>" +
                               ShellQuote(errFile),
                           &o.out);
  std::vector<uint8_t> text;
  testutil::ReadFile(errFile, text);
  o.err.assign(text.begin(), text.end());
  std::remove(errFile.c_str());
  return o;
}

std::string Listing(const testutil::TempDir& dir) {
  std::string listing;
  // -A lists hidden names too, so an empty result means nothing at all was left in the folder.
  testutil::Run("ls -A " + ShellQuote(dir.path()), &listing);
  return listing;
}

// --help or -h anywhere, even with arguments that would otherwise write out.png, must exit 0,
// print usage on stdout, leave stderr empty and create no file.
TEST(CommandLineTools, HelpPrintsUsageOnStandardOutputAndWritesNothing) {
  for (const char* tool : {"picture-dump", "calendar-png", "make-sample-resource"}) {
    for (const char* args : {"--help", "-h", "--help out.png", "2024 1 1 out.png --help"}) {
      SCOPED_TRACE(std::string(tool) + " " + args);
      testutil::TempDir dir;
      const Outcome o = RunTool(dir, tool, args);
      EXPECT_EQ(o.status, 0);
      // rfind from position 0 equal to 0 checks that the output starts with "usage: <tool> ".
      EXPECT_EQ(o.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << o.out;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(Listing(dir), "") << "nothing written";
    }
  }
}

// Each case is missing arguments, has an unknown option or has too many: exit status 2, empty
// stdout and usage somewhere on stderr.
TEST(CommandLineTools, WrongUsageGoesToStandardErrorWithStatus2) {
  const struct {
    const char* tool;
    const char* args;
  } cases[] = {
      {"picture-dump", ""}, {"picture-dump", "--bogus a.png b.pam"}, {"picture-dump", "a.png"},
      {"make-sample-resource", ""}, {"make-sample-resource", "--bogus"}, {"make-sample-resource", "a.tga b.tga"},
      {"calendar-png", ""}, {"calendar-png", "2024 1 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    testutil::TempDir dir;
    const Outcome o = RunTool(dir, c.tool, c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(std::string("usage: ") + c.tool + " "), std::string::npos) << o.err;
    EXPECT_EQ(Listing(dir), "") << "nothing written";
  }
}

TEST(CommandLineTools, CalendarRefusesWhatItCannotDraw) {
  // Each row: year, month, today, optional size; what the message names.
  const struct {
    const char* args;
    const char* says;
  } refused[] = {
      {"2024 13 1", "month"}, {"2024 0 1", "month"},   {"2024 -1 1", "month"}, {"2024 March 1", "month"},
      {"2024 1x 1", "month"}, {"0 5 1", "year"},       {"-5 5 1", "year"},     {"10000 5 1", "year"},
      {"12345 5 1", "year"},  {"twenty 5 1", "year"},  {"2024.5 5 1", "year"}, {"'' 5 1", "year"},
      {"2024 5 32", "day"},   {"2024 5 -1", "day"},    {"2024 5 first", "day"},
      {"2024 5 1 out.png 39 100", "width"},            {"2024 5 1 out.png 100 4001", "width"},
      {"2024 5 1 out.png wide 100", "width"},
  };
  // out.png is appended when absent, so the only fault in each row is the field named in `says`,
  // which must appear in the message along with the usage line.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    testutil::TempDir dir;
    std::string args = c.args;
    if (args.find("out.png") == std::string::npos) args += " out.png";
    const Outcome o = RunTool(dir, "calendar-png", args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("usage: calendar-png "), std::string::npos) << o.err;
    EXPECT_EQ(Listing(dir), "") << "nothing written";
  }
  // The edges it can draw write a PNG.
  for (const char* args : {"1 1 0 out.png", "9999 12 31 out.png", "2024 2 29 out.png 40 40"}) {
    SCOPED_TRACE(args);
    testutil::TempDir dir;
    const Outcome o = RunTool(dir, "calendar-png", args);
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<uint8_t> png;
    ASSERT_TRUE(testutil::ReadFile(dir.File("out.png"), png));
    ASSERT_GT(png.size(), 8u);
    // The second byte of a PNG signature is 'P'.
    EXPECT_EQ(png[1], 'P');
  }
}

TEST(CommandLineTools, UnwritableOutputsNameTheSystemsReason) {
  testutil::TempDir dir;
  const std::string missing = dir.File("no/such/folder");
  // An unwritable output exits with status 1 and the message "<tool>: <path>: cannot be written: "
  // followed by the system's text for ENOENT, since the folder does not exist.
  const std::string reason = ": cannot be written: No such file or directory\n";
  // (The first line: a sanitizer build may report on the lines after it.)
  auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n') + 1); };
  Outcome o = RunTool(dir, "calendar-png", "2024 5 1 " + ShellQuote(missing + "/c.png"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(firstLine(o.err), "calendar-png: " + missing + "/c.png" + reason);
  o = RunTool(dir, "make-sample-resource", ShellQuote(missing + "/s.tga"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(firstLine(o.err), "make-sample-resource: " + missing + "/s.tga" + reason);
}

TEST(SetupScript, AsksDpkgOnceAndInstallsOnlyWhatIsMissing) {
  // Stand-ins for dpkg-query and apt-get log their calls; dpkg-query says
  // every package is installed except those listed in $MISSING (one is
  // half-removed, one unknown to it).
  testutil::TempDir dir;
  const std::string bin = dir.File("bin"), log = dir.File("calls.log");
  ASSERT_EQ(testutil::Run("mkdir " + ShellQuote(bin)), 0);
  // The stub logs its arguments, drops the first two and then answers for each package. A package
  // outside MISSING is "install ok installed". Inside MISSING, cmake is "deinstall ok
  // config-files" and any other package prints nothing.
  const std::string dpkg =
      "#!/bin/sh\n"
      "printf '%s\\n' \"dpkg-query $*\" >> \"$CALLS\"\n"
      "shift 2\n"
      "for p in \"$@\"; do\n"
      "  case \" $MISSING \" in\n"
      "    *\" $p \"*) [ \"$p\" = cmake ] && echo \"$p deinstall ok config-files\" ;;\n"
      "    *) echo \"$p install ok installed\" ;;\n"
      "  esac\n"
      "done\n";
  // The apt-get stub only logs, so nothing is installed.
  const std::string apt = "#!/bin/sh\nprintf '%s\\n' \"apt-get $*\" >> \"$CALLS\"\n";
  ASSERT_TRUE(testutil::WriteFile(bin + "/dpkg-query", std::vector<uint8_t>(dpkg.begin(), dpkg.end())));
  ASSERT_TRUE(testutil::WriteFile(bin + "/apt-get", std::vector<uint8_t>(apt.begin(), apt.end())));
  ASSERT_EQ(testutil::Run("chmod +x " + ShellQuote(bin) + "/*"), 0);
  // sudo is only wanted when not running as root: a stand-in runs the rest.
  const std::string sudo = "#!/bin/sh\nexec \"$@\"\n";
  ASSERT_TRUE(testutil::WriteFile(bin + "/sudo", std::vector<uint8_t>(sudo.begin(), sudo.end())));
  ASSERT_EQ(testutil::Run("chmod +x " + ShellQuote(bin) + "/sudo"), 0);
  const std::string script = ShellQuote(testutil::SourceDir() + "/scripts/setup.sh");

  auto run = [&](const std::string& missing, std::vector<std::string>& calls) {
    std::remove(log.c_str());
    // The stubs' folder goes first on PATH so they replace the real tools. The log is removed
    // beforehand so calls holds only this run's commands.
    const int status = testutil::Run("PATH=" + ShellQuote(bin) + ":\"$PATH\" CALLS=" + ShellQuote(log) +
                                     " MISSING=" + ShellQuote(missing) + " bash " + script + " >/dev/null 2>&1");
    std::vector<uint8_t> text;
    testutil::ReadFile(log, text);
    calls.clear();
    std::string line;
    // Splits the log into lines; a last line without a newline is dropped.
    for (uint8_t c : text) {
      if (c == '\n') {
        calls.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return status;
  };
  std::vector<std::string> calls;
  // With nothing missing, the script must ask dpkg-query once, with every package, and call
  // apt-get not at all.
  ASSERT_EQ(run("", calls), 0);
  ASSERT_EQ(calls.size(), 1u) << "nothing missing: one question, no install";
  EXPECT_EQ(calls[0].rfind("dpkg-query -W ", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find(" cmake "), std::string::npos) << "every package in the one question";

  // A half-removed package and an unknown one both count as missing. The script must run update,
  // then install exactly those two and no others.
  ASSERT_EQ(run("cmake xdotool", calls), 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rfind("dpkg-query -W ", 0), 0u);
  EXPECT_EQ(calls[1].rfind("apt-get update", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2].rfind("apt-get install ", 0), 0u) << calls[2];
  EXPECT_NE(calls[2].find(" cmake xdotool"), std::string::npos) << calls[2];
  EXPECT_EQ(calls[2].find("ninja-build"), std::string::npos) << "only the missing ones";
}

}  // namespace
