/*
 * Reads the two link settings from the Links group of the current user's settings store. The
 * compiled defaults apply only when the entry is missing; a stored empty string comes back as
 * empty.
 */
#include "app/link_settings.h"

#include "app/modRegistry.h"
#include "app/product.h"

namespace app {

std::string MakerPage() {
  return modRegistry::GetStringValue(modRegistry::HKEY_CURRENT_USER, kLinksKeyPath, kMakerPageKey, kHomePage);
}

std::string FeedbackMail() {
  return modRegistry::GetStringValue(modRegistry::HKEY_CURRENT_USER, kLinksKeyPath, kFeedbackMailKey,
                                     kDefaultFeedbackMail);
}

}  // namespace app
