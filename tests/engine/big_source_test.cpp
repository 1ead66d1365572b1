// Sources wider or taller than Cairo draws in one piece (a panorama of 40000
// pixels, a strip 32767 pixels long) and strips longer than any 16-bit side
// compose their picture; a picture that cannot be made (no memory for the
// source at the scale the output needs) is told once and nothing is
// written; a source beyond the pixel limit is told as too large, with its
// size.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/base/modCommon.h"
#include "platform/pictureio/imageio.h"
#include "support/watchdog.h"

namespace {

using enginetest::EngineTest;

// A picture of w x h opaque pixels whose colour at (x, y) is f(x, y) (R, G,
// B), written as PNG (or JPEG at quality 95 for ".jpg").
bool WriteSource(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& f) {
  c32bppDIB s;
  if (!s.InitializeDIB(w, h)) return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.RowTop(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = f(x, y);
      row[x * 4 + 0] = static_cast<uint8_t>(rgb);
      row[x * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(rgb >> 16);
      row[x * 4 + 3] = 255;
    }
  }
  if (path.size() > 4 && path.substr(path.size() - 4) == ".jpg") return s.SaveToFile_JPG(path, 95, false).ok();
  return s.SaveToFile_PNG(path, false).ok();
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// Red before `redEnd`, blue from `blueStart`, -1 (not checked) between.
int64_t Halves(int at, int redEnd, int blueStart) {
  if (at < redEnd) return kRed;
  return at >= blueStart ? int64_t{kBlue} : -1;
}

class BigSources : public EngineTest {
 protected:
  BigSources() {
    Answer(true);
    // The output is the placed source itself: no frame, corners or outline.
    settings.Value("ImageFrameWidth", "0").Value("ImageRadiusSize", "0").Value("ImageBackShapeFrameWidth", "无");
  }
  // Composes a small picture without saving it, so that what the first
  // composition sets up (the fonts, and the thread that sorts them) is there
  // before a child limits its memory: the limit is for the composition, and
  // a thread that cannot start there ends the process.
  void SetUpFonts() {
    const std::string small = pictures.File("small.png");
    ASSERT_TRUE(WriteSource(small, 16, 16, [](int, int) { return 0x808080u; }));
    const std::string size = settings.ListFromKey("ImageSize");
    settings.Value("ImageSize", "16x16");
    state.SourceFileName = small;
    engine.CreateImage("", false, true);
    settings.Value("ImageSize", size);
  }
};

// Each source composes its picture into the file written: the halves of a
// two-colour source where they fall, a ramp as a ramp, never the blank
// frame colour. Read back with the platform decoder; the expectations are
// the sources' own geometry.
TEST_F(BigSources, ComposeTheirPicture) {
  struct Case {
    const char* name;
    int w, h;
    const char* cut;   // "拉伸" stretches, "中心" covers
    const char* size;
    // The colour expected at a point of the output, or -1 for a point not
    // checked (the edge between halves).
    std::function<int64_t(int, int)> expected;
    std::function<uint32_t(int, int)> source;
  };
  const auto halvesAcross = [](int w) { return [w](int x, int) { return x < w / 2 ? kRed : kBlue; }; };
  const auto halvesDown = [](int h) { return [h](int, int y) { return y < h / 2 ? kRed : kBlue; }; };
  const Case cases[] = {
      {"strip33000.png", 33000, 8, "拉伸", "330x80",
       [](int x, int) { return Halves(x, 160, 170); }, halvesAcross(33000)},
      {"strip32767.png", 32767, 4, "拉伸", "200x50",
       [](int x, int) { return Halves(x, 95, 105); }, halvesAcross(32767)},
      {"tall32767.png", 4, 32767, "拉伸", "50x200",
       [](int, int y) { return Halves(y, 95, 105); }, halvesDown(32767)},
      // Covered: the middle four columns of 32767 fill 240 x 240; the red
      // quarter lies far outside them.
      {"wide32767.png", 32767, 4, "中心", "240x240", [](int, int) { return int64_t{kBlue}; },
       [](int x, int) { return x < 32767 / 4 ? kRed : kBlue; }},
      // Longer than any 16-bit side.
      {"strip65537.png", 65537, 2, "拉伸", "330x80",
       [](int x, int) { return Halves(x, 160, 170); }, halvesAcross(65537)},
      {"tall65537.png", 2, 65537, "拉伸", "80x330",
       [](int, int y) { return Halves(y, 160, 170); }, halvesDown(65537)},
      {"wide65537.png", 65537, 2, "中心", "240x240", [](int, int) { return int64_t{kRed}; },
       [](int x, int) { return x < 65537 * 3 / 4 ? kRed : kBlue; }},
      // Covering the box, the whole strip would be 2.2 thousand million
      // pixels long, more than 32 bits hold: its middle (red, 2001 pixels
      // among blue) still fills the box.
      {"wide2200001.png", 2200001, 1, "中心", "240x1000", [](int, int) { return int64_t{kRed}; },
       [](int x, int) { return x >= 1099000 && x <= 1101000 ? kRed : kBlue; }},
      {"tall2200001.png", 1, 2200001, "中心", "1000x240", [](int, int) { return int64_t{kRed}; },
       [](int, int y) { return y >= 1099000 && y <= 1101000 ? kRed : kBlue; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = pictures.File(c.name);
    ASSERT_TRUE(WriteSource(source, c.w, c.h, c.source));
    settings.Value("ImageCut", c.cut).Value("ImageSize", c.size);
    const engine::CompositionResult result = ComposeAndSave(source);
    ASSERT_EQ(result.Outcome, engine::SaveOutcome::Saved) << result.SaveFailure;
    EXPECT_TRUE(messages.empty()) << messages.front();
    imageio::Picture out;
    ASSERT_TRUE(imageio::DecodeFile(result.OutputFileName, out));
    int wrong = 0;
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const int64_t want = c.expected(x, y);
        if (want < 0) continue;
        const uint8_t* p = out.bgra.data() + (static_cast<size_t>(y) * out.width + x) * 4;
        const uint32_t got = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        if (got != static_cast<uint32_t>(want) && ++wrong <= 3) {
          ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " for " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    ::unlink(result.OutputFileName.c_str());
  }
}

// A JPEG ramp 40000 pixels wide, stretched to 1000 x 16: column x of the
// output shows the ramp at the middle of the 40 source columns it covers
// (within the JPEG's loss).
TEST_F(BigSources, APanoramaJpegStretchedKeepsItsRamp) {
  const std::string source = pictures.File("panorama.jpg");
  ASSERT_TRUE(WriteSource(source, 40000, 16, [](int x, int) {
    const uint32_t v = static_cast<uint32_t>(x) * 255 / 39999;
    return v << 16 | v << 8 | v;
  }));
  settings.Value("ImageCut", "拉伸").Value("ImageSize", "1000x16").Value("ImageFormat", "png");
  const engine::CompositionResult result = ComposeAndSave(source);
  ASSERT_EQ(result.Outcome, engine::SaveOutcome::Saved) << result.SaveFailure;
  imageio::Picture out;
  ASSERT_TRUE(imageio::DecodeFile(result.OutputFileName, out));
  ASSERT_EQ(out.width, 1000);
  for (int x = 0; x < 1000; x += 7) {
    const uint8_t* p = out.bgra.data() + (static_cast<size_t>(8) * out.width + x) * 4;
    EXPECT_NEAR(p[1], (40.0 * x + 19.5) * 255 / 39999, 4) << x;
  }
}

// A source that decodes but whose picture cannot be drawn into the staging
// box makes no picture, whichever way it is cut: that is told once, naming
// both sizes and the file; nothing is written and nothing is kept, so no
// picture of the frame colour alone stands for it. Here the kept picture
// has lost its pixels, which fails its drawing as memory running out
// during it would. A redisplay in between does not make the next
// composition tell it again. Decoded again, the same source makes its
// picture.
TEST_F(BigSources, APictureThatCannotBeDrawnIsToldOnceAndNothingIsWritten) {
  const std::string source = Source("photo.png", 100, 80);
  struct Case {
    const char* cut;
    const char* size;
    engine::OutputSize output;
  } const cases[] = {{"中心", "60x40", {60, 40}}, {"拉伸", "50x50", {50, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    settings.Value("ImageCut", c.cut).Value("ImageSize", c.size);
    const std::string output = pictures.File(std::string("photo_") + c.size + "_dv.png");
    c32bppDIB* kept = engine.Cache().Get(source);
    ASSERT_NE(kept, nullptr);
    kept->DestroyDIB();
    messages.clear();
    for (int time = 1; time <= 2; ++time) {
      SCOPED_TRACE(time);
      const engine::CompositionResult refused = ComposeAndSave(source);
      EXPECT_EQ(refused.Outcome, engine::SaveOutcome::NotAsked);
      EXPECT_TRUE(refused.ComposedPicture->empty());
      EXPECT_EQ(refused.OutputInfo, "未保存 [" + output + "]");
      EXPECT_FALSE(modCommon::FileExists(output));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], engine::UndrawableSourceMessage(source, {100, 80}, c.output));
      // A redisplay between the two (a resize) recomposes nothing and so
      // leaves the notice told.
      if (time == 1) engine.CreateImage("", false, false);
    }
    engine.Cache().Clear();
    EXPECT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
    imageio::Picture made;
    ASSERT_TRUE(imageio::DecodeFile(output, made));
    EXPECT_EQ(made.width, c.output.width);
    EXPECT_EQ(made.height, c.output.height);
    EXPECT_EQ(messages.size(), 1u);
  }
}

// A PNG ramp 65537 pixels long (grey level 255 x position / 65536, rounded
// down), stretched along its length to 1000: each pixel of the output shows
// the mean level of the 65.537 source pixels it covers, within a level.
// (The last pixel is the picture layer's edge, half see-through for any
// source, and is not compared.)
TEST_F(BigSources, AStripLongerThanSixteenBitsStretchedKeepsItsRamp) {
  settings.Value("ImageCut", "拉伸").Value("ImageFormat", "png");
  const auto level = [](int at) { return static_cast<uint32_t>(at) * 255 / 65536; };
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "65537 x 4" : "4 x 65537");
    const std::string source = pictures.File(wide ? "ramp65537x4.png" : "ramp4x65537.png");
    ASSERT_TRUE(WriteSource(source, wide ? 65537 : 4, wide ? 4 : 65537, [&](int x, int y) {
      const uint32_t v = level(wide ? x : y);
      return v << 16 | v << 8 | v;
    }));
    settings.Value("ImageSize", wide ? "1000x4" : "4x1000");
    engine::CompositionResult result;
    testutil::WithinTime(60, "the composition", [&] { result = ComposeAndSave(source); });
    ASSERT_EQ(result.Outcome, engine::SaveOutcome::Saved) << result.SaveFailure;
    EXPECT_TRUE(messages.empty()) << messages.front();
    imageio::Picture out;
    ASSERT_TRUE(imageio::DecodeFile(result.OutputFileName, out));
    ASSERT_EQ(wide ? out.width : out.height, 1000);
    for (int i = 0; i < 999; ++i) {
      double sum = 0;
      int n = 0;
      for (int t = 65537 * i / 1000; t < 65537 * (i + 1) / 1000; ++t, ++n) sum += level(t);
      const int x = wide ? i : 2, y = wide ? 2 : i;
      const uint8_t* p = out.bgra.data() + (static_cast<size_t>(y) * out.width + x) * 4;
      ASSERT_NEAR(p[1], sum / n, 1.0) << i;
    }
    ::unlink(result.OutputFileName.c_str());
  }
}

// A source beyond the pixel limit (lowered here to one pixel less than a
// strip of 65537 x 2) is refused as too large, with the size its file
// declares: the source check says so, the composition tells it once with
// both sides and the file, and writes nothing. With the limit back, the
// same file composes.
TEST_F(BigSources, ASourceBeyondThePixelLimitIsToldAsTooLargeWithItsSize) {
  const std::string source = pictures.File("strip.png");
  ASSERT_TRUE(WriteSource(source, 65537, 2, [](int x, int) { return x < 100 ? kRed : kBlue; }));
  settings.Value("ImageSize", "240x240").Value("ImageFormat", "png");
  const std::string output = pictures.File("strip_240x240_dv.png");
  const uint64_t saved = imageio::MaxPixels();
  imageio::SetMaxPixels(65537 * 2 - 1);
  const fileio::IoResult refusal = engine.SourceDecodes(source);
  EXPECT_EQ(refusal.reason, fileio::Reason::PictureTooLarge);
  EXPECT_EQ(refusal.width, 65537);
  EXPECT_EQ(refusal.height, 2);
  const engine::CompositionResult refused = ComposeAndSave(source);
  imageio::SetMaxPixels(saved);
  EXPECT_NE(refused.Outcome, engine::SaveOutcome::Saved);
  EXPECT_TRUE(refused.ComposedPicture->empty());
  EXPECT_FALSE(modCommon::FileExists(output));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "来源图片（65537x2）太大，内存不够读入，没有生成图片，也没有写入文件：\n" + source);
  // The file has not changed, but the memory has: it composes now.
  engine.Cache().Clear();
  EXPECT_TRUE(engine.SourceDecodes(source).ok());
  EXPECT_EQ(ComposeAndSave(source).Outcome, engine::SaveOutcome::Saved);
  EXPECT_TRUE(modCommon::FileExists(output));
  EXPECT_EQ(messages.size(), 1u);
}

// The address space of this process in bytes (its VmSize).
uint64_t AddressSpace() {
  std::vector<uint8_t> status;
  if (!testutil::ReadFile("/proc/self/status", status)) return 0;
  const std::string text(status.begin(), status.end());
  const size_t at = text.find("VmSize:");
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + 7)) * 1024;
}

// Gives this process `extra` bytes of address space more than it has now;
// `given` keeps the limit there was. False when the limit cannot be set.
bool LimitAddressSpace(uint64_t extra, rlimit& given) {
  ::getrlimit(RLIMIT_AS, &given);
  rlimit limited = given;
  limited.rlim_cur = AddressSpace() + extra;
  return ::setrlimit(RLIMIT_AS, &limited) == 0;
}

// Notes one thing a child saw: its line breaks become spaces.
using Note = std::function<void(const std::string& key, std::string value)>;

// Runs `body` in a child process, whose address space it may limit, and
// returns what the child noted (the test fails when the child does not end
// in time, throws or fails to report).
std::map<std::string, std::string> InChild(const std::function<void(const Note&)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "no child";
    return {};
  }
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    const Note note = [&report](const std::string& key, std::string value) {
      std::replace(value.begin(), value.end(), '\n', ' ');
      report += key + "=" + value + "\n";
    };
    // What the body throws ends the child too, never the tests it was
    // forked from.
    bool threw = false;
    try {
      body(note);
    } catch (const std::exception& e) {
      note("thrown", e.what());
      threw = true;
    } catch (...) {
      note("thrown", "?");
      threw = true;
    }
    const ssize_t n = ::write(fds[1], report.data(), report.size());
    ::_exit(!threw && n == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  int status = 0;
  const bool ended = testutil::WaitForExit(child, 60 * testutil::kPatience, status);
  std::string report;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  std::map<std::string, std::string> seen;
  for (size_t at = 0, end; (end = report.find("\n", at)) != std::string::npos; at = end + 1) {
    const std::string line = report.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return seen;
}

// A JPEG whose header states 6000 x 6000 pixels (its body cut short, as a
// download that stopped), stretched to 6000 x 4: the output needs it at its
// own size, 144 MB of pixels, and this process is given 64 MiB more
// address space than it has. The picture cannot be made: that is told once,
// naming both sizes and the file; nothing is written and no picture is
// kept. Composed again, it is not told again. With the memory back, the
// same file makes its picture. The composition runs in a child process
// (its address space limited) that reports what it saw.
TEST_F(BigSources, APictureThatCannotBeMadeIsToldOnceAndNothingIsWritten) {
  const std::string source = pictures.File("huge.jpg");
  ASSERT_TRUE(WriteSource(source, 16, 16, [](int, int) { return 0x808080u; }));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(source, bytes));
  // The frame header (SOF0): marker, length, precision, height, width.
  size_t sof = 0;
  for (size_t i = 2; i + 9 < bytes.size() && sof == 0; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) sof = i;
  }
  ASSERT_NE(sof, 0u);
  bytes[sof + 5] = 6000 >> 8, bytes[sof + 6] = 6000 & 0xFF;
  bytes[sof + 7] = 6000 >> 8, bytes[sof + 8] = 6000 & 0xFF;
  ASSERT_TRUE(testutil::WriteFile(source, bytes));
  settings.Value("ImageCut", "拉伸").Value("ImageSize", "6000x4").Value("ImageFormat", "png");
  const std::string output = pictures.File("huge_6000x4_dv.png");

  std::map<std::string, std::string> seen = InChild([&](const Note& note) {
    SetUpFonts();
    rlimit given{};
    note("limited", LimitAddressSpace(uint64_t{64} << 20, given) ? "yes" : "no");
    const engine::CompositionResult refused = ComposeAndSave(source);
    note("outcome", std::to_string(static_cast<int>(refused.Outcome)));
    note("bytes", std::to_string(refused.ComposedPicture->size()));
    note("info", refused.OutputInfo);
    note("written", modCommon::FileExists(output) ? "yes" : "no");
    note("messages", std::to_string(messages.size()));
    if (!messages.empty()) note("message", messages[0]);
    ComposeAndSave(source);
    note("messages again", std::to_string(messages.size()));
    note("written again", modCommon::FileExists(output) ? "yes" : "no");
    ::setrlimit(RLIMIT_AS, &given);
    const engine::CompositionResult made = ComposeAndSave(source);
    note("made", std::to_string(static_cast<int>(made.Outcome)));
    imageio::Picture out;
    note("made size", imageio::DecodeFile(output, out) ? std::to_string(out.width) + "x" + std::to_string(out.height)
                                                      : "none");
    note("messages at last", std::to_string(messages.size()));
  });
  ASSERT_EQ(seen["limited"], "yes");
  EXPECT_EQ(seen["outcome"], std::to_string(static_cast<int>(engine::SaveOutcome::NotAsked)));
  EXPECT_EQ(seen["bytes"], "0");
  EXPECT_EQ(seen["info"], "未保存 [" + output + "]");
  EXPECT_EQ(seen["written"], "no");
  EXPECT_EQ(seen["messages"], "1");
  for (const char* part : {"6000x6000", "6000x4", "huge.jpg"}) {
    EXPECT_NE(seen["message"].find(part), std::string::npos) << seen["message"];
  }
  EXPECT_EQ(seen["messages again"], "1");
  EXPECT_EQ(seen["written again"], "no");
  EXPECT_EQ(seen["made"], std::to_string(static_cast<int>(engine::SaveOutcome::Saved)));
  EXPECT_EQ(seen["made size"], "6000x4");
  EXPECT_EQ(seen["messages at last"], "1");
}

// A source that cannot be laid into the picture layer, here because the
// memory for the layer runs out (a child is given room for the staging box
// of 2048 x 2048, 16 MiB, but not for the layer beside it), makes no
// picture: a picture of the frame colour alone would stand for it. That is
// told once, naming the output's size and the file; nothing is written or
// kept. With the memory back, the same source composes.
TEST_F(BigSources, ASourceThatCannotBeLaidInIsToldOnceAndNothingIsWritten) {
  const std::string source = Source("photo.png", 64, 48);
  const std::string output = pictures.File("photo_2048x2048_dv.png");
  settings.Value("ImageSize", "2048x2048");
  std::map<std::string, std::string> seen = InChild([&](const Note& note) {
    SetUpFonts();
    rlimit given{};
    note("limited", LimitAddressSpace(uint64_t{26} << 20, given) ? "yes" : "no");
    for (const std::string time : {"", " again"}) {
      const engine::CompositionResult refused = ComposeAndSave(source);
      note("outcome" + time, std::to_string(static_cast<int>(refused.Outcome)));
      note("kept" + time, refused.ComposedPicture->empty() ? "nothing" : "a picture");
      note("info" + time, refused.OutputInfo);
      note("written" + time, modCommon::FileExists(output) ? "yes" : "no");
      note("messages" + time, std::to_string(messages.size()));
    }
    if (!messages.empty()) note("message", messages[0]);
    ::setrlimit(RLIMIT_AS, &given);
    note("made", std::to_string(static_cast<int>(ComposeAndSave(source).Outcome)));
    imageio::Picture out;
    note("made size", imageio::DecodeFile(output, out) ? std::to_string(out.width) + "x" + std::to_string(out.height)
                                                      : "none");
    note("messages at last", std::to_string(messages.size()));
  });
  ASSERT_EQ(seen["limited"], "yes");
  for (const std::string time : {"", " again"}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(seen["outcome" + time], std::to_string(static_cast<int>(engine::SaveOutcome::NotAsked)));
    EXPECT_EQ(seen["kept" + time], "nothing");
    EXPECT_EQ(seen["info" + time], "未保存 [" + output + "]");
    EXPECT_EQ(seen["written" + time], "no");
    EXPECT_EQ(seen["messages" + time], "1");
  }
  std::string told = engine::UnlaidSourceMessage(source, {2048, 2048});
  std::replace(told.begin(), told.end(), '\n', ' ');
  EXPECT_EQ(seen["message"], told);
  EXPECT_EQ(seen["made"], std::to_string(static_cast<int>(engine::SaveOutcome::Saved)));
  EXPECT_EQ(seen["made size"], "2048x2048");
  EXPECT_EQ(seen["messages at last"], "1");
}

}  // namespace
