// What the compositions' notices tell, composition after composition: each
// notice once while it stays, told anew when it comes back after a
// composition without it; a notice of the layers stays told across a
// redisplay, which recomposes no layer, and one every composition gives does
// not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/notices.h"
#include "platform/ports/ui_port.h"

namespace {

// One composition: its notices (a text starting with "L" is the layers'),
// whether it recomposed the layers, and what it tells, joined by " ".
struct Step {
  std::vector<std::string> notices;
  bool layersRan;
  std::string told;
};

class ToldNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uiport::Handlers h;
    h.showMessage = [this](const std::string& text, const std::string&, uiport::Icon) {
      told += (told.empty() ? "" : " ") + text;
    };
    uiport::Install(h);
  }
  void TearDown() override { uiport::Reset(); }

  void Run(const std::vector<Step>& steps) {
    engine::ToldNotices board;
    for (size_t i = 0; i < steps.size(); ++i) {
      std::vector<engine::Notice> notices;
      for (const std::string& text : steps[i].notices) notices.push_back({text, text[0] == 'L'});
      told.clear();
      board.Tell(notices, steps[i].layersRan);
      EXPECT_EQ(told, steps[i].told) << "composition " << i + 1;
    }
  }

  std::string told;
};

TEST_F(ToldNoticesTest, EachIsToldOnceWhileItStays) {
  Run({{{"a", "b"}, true, "a b"},
       {{"a", "b"}, true, ""},
       {{"b", "c"}, true, "c"},  // a stopped
       {{"a", "c"}, true, "a"},  // and came back
       {{}, true, ""},
       {{"c", "c"}, true, "c"}});  // twice in one composition: once
}

TEST_F(ToldNoticesTest, TheLayersNoticesStayToldAcrossARedisplayAndNoOthers) {
  Run({{{"a", "L1"}, true, "a L1"},
       {{}, false, ""},       // a redisplay: neither is given
       {{"a", "L1"}, true, "a"},  // L1 stayed told, a did not
       {{}, false, ""},
       {{}, true, ""},        // the layers recomposed without L1
       {{"L1"}, true, "L1"}});
}

}  // namespace
