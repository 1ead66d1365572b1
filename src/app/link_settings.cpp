#include "app/link_settings.h"

#include "app/modRegistry.h"
#include "app/product.h"
#include "app/settings_catalogue.h"

namespace app {

std::string MakerPage() {
  return modRegistry::GetStringValue(modRegistry::HKEY_CURRENT_USER, kSettingsKeyPath, kMakerPageKey, kHomePage);
}

std::string FeedbackMail() {
  return modRegistry::GetStringValue(modRegistry::HKEY_CURRENT_USER, kSettingsKeyPath, kFeedbackMailKey,
                                     kDefaultFeedbackMail);
}

}  // namespace app
