// Why a load gave no picture, as the surface tells it: the first refusal of
// a load that says more than "not a picture" stands, a picture too large is
// never told without its size, and a file that cannot be opened says why.
#include <gtest/gtest.h>

#include <cerrno>

#include "image/c32bppDIB.h"
#include "platform/base/picture_admission.h"
#include "support/testutil.h"

namespace {

using fileio::IoResult;
using fileio::Reason;

TEST(LoadFailure, TheFirstRefusalThatSaysWhyStandsAndNoSizeOfNothingIsTold) {
  const IoResult damaged = IoResult::Because(Reason::NotAPicture);
  const IoResult tooLarge = admission::TooLargeFor(70000, 5000);
  const IoResult noMemory = admission::NoMemoryFor(6000, 4000);
  const IoResult sizeless = [] {
    IoResult r = IoResult::Because(Reason::PictureTooLarge);
    r.width = 0;
    r.height = 4000;
    return r;
  }();
  struct Case {
    const char* name;
    std::vector<IoResult> notes;
    IoResult told;
  };
  const Case cases[] = {
      {"nothing noted", {}, damaged},
      {"damaged, then too large", {damaged, tooLarge}, tooLarge},
      {"too large, then damaged", {tooLarge, damaged}, tooLarge},
      {"too large, then memory", {tooLarge, noMemory}, tooLarge},
      {"memory, then too large", {noMemory, tooLarge}, noMemory},
      {"the memory of the file's bytes", {IoResult::Because(Reason::OutOfMemory), tooLarge},
       IoResult::Because(Reason::OutOfMemory)},
      {"too large without a size", {sizeless}, damaged},
      {"too large without a size, then with one", {sizeless, tooLarge}, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c32bppDIB surface;
    for (const IoResult& note : c.notes) surface.NoteLoadFailure(note);
    EXPECT_EQ(surface.LoadFailure(), c.told) << surface.LoadFailure().Text();
    surface.ForgetLoadFailure();
    EXPECT_EQ(surface.LoadFailure(), damaged);
  }
}

TEST(LoadFailure, AFileThatCannotBeOpenedSaysWhy) {
  testutil::TempDir dir;
  c32bppDIB surface;
  EXPECT_FALSE(surface.LoadPicture_File(dir.File("missing.png")));
  EXPECT_EQ(surface.LoadFailure().reason, Reason::NotFound);
  EXPECT_FALSE(surface.LoadPicture_File(dir.path()));
  EXPECT_EQ(surface.LoadFailure().reason, Reason::IsFolder);
  // A file too short for any picture is no picture.
  ASSERT_TRUE(testutil::WriteFile(dir.File("short.png"), {0x89, 'P', 'N', 'G'}));
  EXPECT_FALSE(surface.LoadPicture_File(dir.File("short.png")));
  EXPECT_EQ(surface.LoadFailure().reason, Reason::NotAPicture);
}

}  // namespace
