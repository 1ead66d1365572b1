// A settings reader over a plain table, for tests of code that reads the
// settings list by key: each key has its value text, its choices (joined
// by "|") and its caption.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/ports/settings_reader.h"

namespace testutil {

class SettingsMap : public ports::SettingsReader {
 public:
  struct Row {
    std::string value;
    std::string choices;  // "a|b|c"; "" for a row without a choice list
    std::string caption;
  };

  SettingsMap& Set(std::string key, std::string value, std::string choices = {}, std::string caption = {}) {
    rows_[std::move(key)] = Row{std::move(value), std::move(choices), std::move(caption)};
    return *this;
  }
  // Changes only the value text of a row (made empty when missing).
  SettingsMap& Value(const std::string& key, std::string value) {
    rows_[key].value = std::move(value);
    return *this;
  }

  std::string ListFromKey(std::string_view key) const override {
    const Row* row = Find(key);
    return row ? row->value : std::string();
  }
  std::string ComboListIndexFromKey(std::string_view key) const override {
    if (key.empty()) return {};
    const Row* row = Find(key);
    if (!row || row->choices.empty() || row->choices == "#Font#") return "-1";
    int index = 0;
    std::string_view rest = row->choices;
    while (true) {
      const size_t bar = rest.find('|');
      if (rest.substr(0, bar) == row->value) return std::to_string(index);
      if (bar == std::string_view::npos) return "-1";
      rest.remove_prefix(bar + 1);
      ++index;
    }
  }
  std::string TitleTextFromKey(std::string_view key) const override {
    const Row* row = Find(key);
    return row ? row->caption : std::string();
  }

 private:
  const Row* Find(std::string_view key) const {
    if (key.empty()) return nullptr;
    const auto it = rows_.find(std::string(key));
    return it == rows_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Row> rows_;
};

}  // namespace testutil
