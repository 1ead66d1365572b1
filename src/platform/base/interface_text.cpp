/*
 * Keeps one installed text provider and answers each numbered text request through it, or with
 * empty text.
 */
#include "platform/base/interface_text.h"

namespace uitext {

namespace {

std::function<std::string(int)>& Provider() {
  static std::function<std::string(int)> provider;
  return provider;
}

}  // namespace

std::string InterfaceText(int number) {
  // Numbers outside the range never reach the provider.
  if (!Provider() || number < kFirstText || number > kLastText) return {};
  return Provider()(number);
}

void InstallProvider(std::function<std::string(int)> provider) { Provider() = std::move(provider); }

}  // namespace uitext
