// Per-user persistent settings: string values named inside keys, a key being
// a path of levels such as "Software\Maker\Product\Settings". Every value is
// text. The program's store is a settings file (app/modRegistry.h); tests and
// tools use MemorySettingsStore below.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ports {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text; nothing when the key or the value is missing or the
  // stored value is not a readable text.
  virtual std::optional<std::string> GetString(std::string_view keyPath, std::string_view name) = 0;
  // Stores a text (cut at a NUL character). False when the key path or name
  // cannot be stored. The change may stay in memory until Flush.
  virtual bool SetString(std::string_view keyPath, std::string_view name, std::string_view value) = 0;
  // Removes the key with every value in it; a missing key is no error.
  virtual bool DeleteKey(std::string_view keyPath) = 0;
  // Makes every change durable at once: after a failure the stored state is
  // the one before the changes, never a mixture.
  virtual bool Flush() = 0;
};

// Settings kept in memory only. Flush always succeeds and keeps nothing.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> GetString(std::string_view keyPath, std::string_view name) override {
    const auto key = keys_.find(std::string(keyPath));
    if (key == keys_.end()) return std::nullopt;
    const auto value = key->second.find(std::string(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
  }
  bool SetString(std::string_view keyPath, std::string_view name, std::string_view value) override {
    const size_t nul = value.find('\0');
    keys_[std::string(keyPath)][std::string(name)] = std::string(value.substr(0, nul));
    return true;
  }
  bool DeleteKey(std::string_view keyPath) override {
    keys_.erase(std::string(keyPath));
    return true;
  }
  bool Flush() override {
    ++flushes_;
    return true;
  }
  // For tests: how many times Flush ran, and the values of a key.
  int Flushes() const { return flushes_; }
  std::map<std::string, std::string> Values(const std::string& keyPath) const {
    const auto key = keys_.find(keyPath);
    return key == keys_.end() ? std::map<std::string, std::string>() : key->second;
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> keys_;
  int flushes_ = 0;
};

}  // namespace ports
