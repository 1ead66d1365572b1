// The web page's state: progress rules, command states and the waiting
// page's bytes (decoded independently by Python's GB2312 codec).
#include <gtest/gtest.h>

#include "platform/desktop/web_view.h"
#include "support/testutil.h"
#include "windows/WebPage.h"

#include "app/interface_texts.h"

namespace {

// The windows read their captions from the interface texts.
const bool kTextsInstalled = (app::InstallBuiltInTexts(), true);

TEST(WebPageState, ProgressFollowsTheReports) {
  struct Case {
    int32_t start, progress, max, expected;
  } cases[] = {
      {40, 0, 100, 40},    // 0 of a positive max: unchanged
      {40, 0, 0, 0},       // 0 of 0: emptied
      {40, 5, 0, 40},      // positive progress, no max: unchanged
      {40, 5, -3, 40},
      {40, -1, 100, 0},    // done: emptied
      {40, 100, 100, 100}, // equal to the max: emptied, then full
      {40, 250, 100, 100}, // beyond the max: full
      {0, 1, 8, 12},       // 12.5 rounds to even
      {0, 3, 8, 38},       // 37.5 rounds to even
      {0, 1, 3, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << " of " << c.max);
    WebPageState s;
    s.SetStatusShown(true);
    if (c.start > 0) s.ProgressChange(c.start, 100);
    int pumps = 0;
    s.pumpEvents = [&pumps] { ++pumps; };
    s.ProgressChange(c.progress, c.max);
    EXPECT_EQ(s.ProgressValue(), c.expected);
    EXPECT_EQ(pumps, 1);
  }
}

TEST(WebPageState, HiddenFieldTakesNoProgressButNavigationAndStatus) {
  WebPageState s;
  s.SetStatusShown(true);
  s.ProgressChange(70, 100);
  s.SetStatusShown(false);
  int pumps = 0;
  s.pumpEvents = [&pumps] { ++pumps; };
  s.ProgressChange(10, 100);
  EXPECT_EQ(s.ProgressValue(), 70);
  EXPECT_EQ(pumps, 0);
  s.StatusTextChange("http://127.0.0.1/a.html");
  EXPECT_EQ(s.StatusText(), "http://127.0.0.1/a.html");
  s.BeforeNavigate();
  EXPECT_EQ(s.ProgressValue(), 0);
}

TEST(WebPageState, CommandStatesStartFalseAndMenusFollowTheFirstReport) {
  WebPageState s;
  EXPECT_FALSE(s.CanGoBack());
  EXPECT_FALSE(s.CanGoForward());
  EXPECT_TRUE(s.BackEnabled());  // as designed, before any report
  EXPECT_TRUE(s.ForwardEnabled());
  s.CommandStateChange(-1, true);  // "all commands": stores nothing
  EXPECT_FALSE(s.BackEnabled());
  EXPECT_FALSE(s.ForwardEnabled());
  s.CommandStateChange(2, true);
  EXPECT_TRUE(s.BackEnabled());
  EXPECT_FALSE(s.ForwardEnabled());
  s.CommandStateChange(1, true);
  s.CommandStateChange(2, false);
  EXPECT_FALSE(s.BackEnabled());
  EXPECT_TRUE(s.ForwardEnabled());
}

TEST(WaitingPage, Gb2312BytesWithTheLinkEscaped) {
  const std::string address = "https://127.0.0.1/x?a=1&b=\"2\"";
  const std::vector<uint8_t> page = WaitingPageBytes(address);
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteFile(dir.File("page.html"), page));
  // Bytes in GB2312, so no UTF-8 sequence of the text appears raw.
  const std::string raw(page.begin(), page.end());
  EXPECT_EQ(raw.find("请稍等"), std::string::npos);
  std::string out;
  ASSERT_EQ(testutil::Run("python3 -c \"import sys; t=open(sys.argv[1],'rb').read().decode('gb2312'); "
                          "L=t.split('\\r\\n'); print(len(L)-1, L[-1]==''); print(L[11]); print(L[13]); print(L[8]==L[15])\" " +
                              testutil::ShellQuote(dir.File("page.html")),
                          &out),
            0);
  EXPECT_EQ(out,
            "18 True\n"
            "<p align=\"center\"><b><font face=\"Trebuchet MS\" color=\"#FF0000\">请稍等或直接点击以下连接...</font></b></p>\n"
            "<a href=\"https://127.0.0.1/x?a=1&amp;b=&quot;2&quot;\" style=\"text-decoration: none\">\n"
            "True\n");
}

}  // namespace

namespace {

TEST(BrowserView, ItemsOfTheTwoViews) {
  struct Case {
    bool browser, crop;
    bool file, navigate, tab, camera;
    const char* caption;
  } cases[] = {
      {false, false, true, false, true, true, "更新软件"},
      {false, true, true, false, false, false, "更新软件"},  // the crop view: no tab, as F3 left it
      {true, false, false, true, false, false, "返回软件"},
      {true, true, false, true, false, false, "返回软件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "browser " << c.browser << " crop " << c.crop);
    const BrowserViewItems v = ViewItems(c.browser, c.crop);
    EXPECT_EQ(v.fileMenu, c.file);
    EXPECT_EQ(v.modeMenu, c.file);
    EXPECT_EQ(v.navigateMenu, c.navigate);
    EXPECT_EQ(v.webView, c.navigate);
    EXPECT_EQ(v.statusField, c.navigate);
    EXPECT_EQ(v.panelTab, c.tab);
    EXPECT_EQ(v.workspace, c.file);  // hidden under the page, also in crop mode
    EXPECT_EQ(v.cameraButton, c.camera);
    EXPECT_EQ(v.updateCaption, c.caption);
  }
}

// The failure page names the address (escaped) and the reason in Chinese,
// with the network layer's own message under it.
TEST(FailurePage, NamesTheAddressAndTheReason) {
  using desktop::LoadError;
  struct Case {
    LoadError kind;
    const char* reason;
  } cases[] = {
      {LoadError::NameNotResolved, "域名无法解析"}, {LoadError::Refused, "拒绝了连接"},
      {LoadError::TimedOut, "超时"},               {LoadError::Unreachable, "网络不可用"},
      {LoadError::Certificate, "证书"},            {LoadError::Other, "网络错误"},
  };
  for (const Case& c : cases) {
    const std::string html = FailurePageHtml("http://a.invalid/?x=<1>&y=2", c.kind, "Could not <connect>");
    EXPECT_NE(html.find(c.reason), std::string::npos) << c.reason;
    EXPECT_NE(html.find("无法打开网页"), std::string::npos);
    EXPECT_NE(html.find("http://a.invalid/?x=&lt;1&gt;&amp;y=2"), std::string::npos);
    EXPECT_EQ(html.find("<1>"), std::string::npos);
    EXPECT_NE(html.find("Could not &lt;connect&gt;"), std::string::npos);
    EXPECT_NE(html.find("color=\"#FF0000\""), std::string::npos) << "the red notice of the waiting page";
  }
}

// Stop is enabled only while a load runs: from its start to its end,
// finished or failed.
TEST(WebPageState, StopOnlyWhileALoadRuns) {
  WebPageState s;
  EXPECT_FALSE(s.StopEnabled());
  s.SetLoading(true);
  EXPECT_TRUE(s.StopEnabled());
  s.SetLoading(false);
  EXPECT_FALSE(s.StopEnabled());
}

}  // namespace
