// The maker's page and the feedback address are settings: missing gives the
// built-in default, an empty value switches the link off, anything else is
// taken as written.
#include <gtest/gtest.h>

#include "app/link_settings.h"
#include "app/modRegistry.h"
#include "app/product.h"
#include "app/settings_catalogue.h"
#include "platform/ports/settings_store.h"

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

}  // namespace
