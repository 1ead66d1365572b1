// The real program with sizes from a hand-edited settings file: a size over
// the limits composes at the size there was (240 x 240 at the start, when
// there was none), and a message says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/program_fixture.h"

namespace {

using testutil::Xdo;

class ProgramLimits : public testutil::ProgramWindowFixture {};

TEST_F(ProgramLimits, AnOutputSizeOverTheLimitKeepsTheSizeAndIsToldOnce) {
  ASSERT_TRUE(testutil::WriteSettings(
      settings, {{"Version", "26000"}, {"OutputFolder", dir.path()}, {"ImageSize", "16384x16384"}}));
  const std::string picture = Plain("red.png", "#ff0000");
  // The message about the refused size is this test's to answer.
  testutil::ExpectDialog sizeMessage("^Deverovu$");
  testutil::ProgramRun run(dir.File("config"), dir.File("lock"), dir.File("data"), {picture});

  // The first composition tells of the refused size.
  const std::string message = testutil::WaitWindow("^Deverovu$", 20);
  ASSERT_FALSE(message.empty()) << "no message about the refused size";
  Xdo("windowactivate --sync " + message);
  Xdo("key Return");
  ASSERT_TRUE(testutil::WaitWindowGone("^Deverovu$", 10));

  window = testutil::WaitWindow("^Deverovu 2.6$", 15);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run.WaitCompositions(1, 10));
  // The picture shows at the fallback size: 240 pixels, less its outline.
  ASSERT_TRUE(testutil::WaitUntil(
      [&] {
        const int width = Picture(255, 0, 0).width();
        return width >= 225 && width <= 240;
      },
      10))
      << Picture(255, 0, 0).width();

  // No second message follows while the value stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(testutil::WaitWindow("^Deverovu$", 0).empty()) << "the same message came again";
  Close(run);
}

}  // namespace
