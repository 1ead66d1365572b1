// The read side of the settings list, as the composition sees it: a setting
// row looked up by its fixed key (exact, case-sensitive match). The settings
// list implements it; tests give a small map.
#pragma once

#include <string>
#include <string_view>

namespace ports {

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // The row's value text; "" for an empty key or a key no row has.
  virtual std::string ListFromKey(std::string_view key) const = 0;
  // The position of the value in the row's choice list as decimal text:
  // "0" the first choice, "-1" a value not among the choices (or a key no row
  // has, or a "#Font#" list), "" for an empty key.
  virtual std::string ComboListIndexFromKey(std::string_view key) const = 0;
  // The row's caption; "" for an empty key or a key no row has.
  virtual std::string TitleTextFromKey(std::string_view key) const = 0;
};

}  // namespace ports
