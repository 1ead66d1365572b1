// The maker's page and the feedback address are settings: missing gives the
// built-in default, an empty value switches the link off, anything else is
// taken as written.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "app/link_settings.h"
#include "app/modRegistry.h"
#include "app/product.h"
#include "app/settings_catalogue.h"
#include "app/startup.h"
#include "platform/ports/settings_store.h"
#include "support/testutil.h"

namespace {

TEST(LinkSettings, MissingEmptyAndSetValues) {
  struct Case {
    const char* stored;  // nullptr: no value
    std::string page, mail;
  } cases[] = {
      {nullptr, app::kHomePage, "feedback@example.org"},
      {"", "", ""},
      {"http://127.0.0.1:8000/", "http://127.0.0.1:8000/", "http://127.0.0.1:8000/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "<missing>");
    ports::MemorySettingsStore store;
    modRegistry::UseStore(&store);
    if (c.stored) {
      store.SetString(app::kLinksKeyPath, app::kMakerPageKey, c.stored);
      store.SetString(app::kLinksKeyPath, app::kFeedbackMailKey, c.stored);
    }
    EXPECT_EQ(app::MakerPage(), c.page);
    EXPECT_EQ(app::FeedbackMail(), c.mail);
    modRegistry::UseStore(nullptr);
  }
}

// Resetting the composition settings keeps the links as the user set them.
TEST(LinkSettings, SurviveTheSettingsReset) {
  ports::MemorySettingsStore store;
  modRegistry::UseStore(&store);
  modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, app::kLinksKeyPath, app::kMakerPageKey, "");
  modRegistry::SetStringValue(modRegistry::HKEY_CURRENT_USER, app::kSettingsKeyPath, "ImageSize", "75x75");
  modRegistry::DeleteKey(modRegistry::HKEY_CURRENT_USER, app::kSettingsKeyPath);
  EXPECT_FALSE(store.GetString(app::kSettingsKeyPath, "ImageSize").has_value());
  EXPECT_EQ(app::MakerPage(), "");
  modRegistry::UseStore(nullptr);
}

// The About box names the maker's page the settings give, as the product
// label and the notes window do: the built-in page only when none is set, no
// page line at all when the link is switched off.
TEST(LinkSettings, TheAboutTextNamesTheMakerPageOfTheSettings) {
  struct Case {
    const char* stored;  // nullptr: no value
    std::string page;    // "" : no page line
  } cases[] = {
      {nullptr, app::kHomePage},
      {"http://127.0.0.1:8000/own", "http://127.0.0.1:8000/own"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "<missing>");
    ports::MemorySettingsStore store;
    modRegistry::UseStore(&store);
    if (c.stored) store.SetString(app::kLinksKeyPath, app::kMakerPageKey, c.stored);
    app::LoadInterfaceTexts();
    const std::string about = app::CurrentTexts().AboutText;
    modRegistry::UseStore(nullptr);
    app::InstallBuiltInTexts();
    EXPECT_EQ(about.rfind(app::AppTitle() + "\n\n", 0), 0u) << about;
    if (c.page.empty()) {
      EXPECT_EQ(about.find("Home page:"), std::string::npos) << about;
    } else {
      EXPECT_NE(about.find("Home page:\n" + c.page + "\n"), std::string::npos) << about;
    }
    if (c.page != app::kHomePage) {
      EXPECT_EQ(about.find(app::kHomePage), std::string::npos) << about;
    }
    EXPECT_NE(about.find("All rights reserved."), std::string::npos);
  }
}

// The version the texts name is the build's project version, the same the
// window title and the stored version number take.
TEST(ProductVersion, TheTextsAndTheTitleNameTheProjectVersion) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(testutil::ReadFile(testutil::SourceDir() + "/CMakeLists.txt", bytes));
  const std::string cmake(bytes.begin(), bytes.end());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\((\w+) VERSION (\d+)\.(\d+)\.(\d+))")));
  const app::ProgramVersion project{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  const app::ProgramVersion build = app::BuildVersion();
  EXPECT_EQ(build.major, project.major);
  EXPECT_EQ(build.minor, project.minor);
  EXPECT_EQ(build.revision, project.revision);
  const std::string title = app::FormAppTitle(app::kAppProductName, project);
  EXPECT_EQ(app::AppTitle(), title);
  app::InstallBuiltInTexts();
  const app::InterfaceTexts& texts = app::CurrentTexts();
  EXPECT_EQ(texts.AboutText.rfind(title + "\n", 0), 0u) << texts.AboutText;
  EXPECT_EQ(texts.Text(114), "欢迎您使用 " + title + " 免费版");
  EXPECT_EQ(texts.Text(113).rfind("关于 " + title + " ", 0), 0u) << texts.Text(113);
}

}  // namespace
