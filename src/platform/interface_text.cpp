/*
 * Looks up interface text by number. An installed provider answers every lookup; without one, a
 * small built-in table does, giving an empty string for any number it lacks.
 */
#include "platform/interface_text.h"

#include <map>

namespace uitext {

namespace {

std::function<std::string(int)>& Provider() {
  static std::function<std::string(int)> provider;
  return provider;
}

const std::map<int, std::string>& BuiltIn() {
  static const std::map<int, std::string> table = {
      {245, "存在同名文件，是否覆盖已经存在的文件？"},
      {249, "无"},
  };
  return table;
}

}  // namespace

std::string BuiltInText(int number) {
  const auto& table = BuiltIn();
  const auto it = table.find(number);
  return it == table.end() ? std::string() : it->second;
}

std::string InterfaceText(int number) {
  // Installing an empty function brings the built-in table back.
  if (Provider()) return Provider()(number);
  return BuiltInText(number);
}

void InstallProvider(std::function<std::string(int)> provider) { Provider() = std::move(provider); }

}  // namespace uitext
