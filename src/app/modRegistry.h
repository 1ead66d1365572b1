// The program's persistent settings: string values in keys, kept per user in
// one settings file (a GLib key file, "settings.ini" in the "deverovu" folder
// of the XDG configuration folder). A key path such as
// "Software\Tolvane\Deverovu\Settings" is a group of the file, named by the
// path verbatim; a value is an entry of that group.
//
// The file is read once per process and kept in memory. Every write reaches
// the disk at once, as a whole new file renamed over the old one, unless a
// BatchScope is open: then the writes of the scope reach the disk in one save
// when the outermost scope ends. A save that fails leaves the old file
// byte-identical. A file that cannot be parsed is moved aside
// ("settings.ini.bad-<UTC time>"), reported once on standard error, and the
// program goes on from empty settings; it is never overwritten in place.
//
// A save that fails keeps the changes in memory (the next save writes them
// too) and records why; the program tells the user once when it ends with
// its settings unsaved (TakeUnsavedSettings).
#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/fileio.h"
#include "platform/ports/settings_store.h"

namespace app {

// A settings store in a GLib key file at `filePath`, read on first use.
class KeyFileSettingsStore : public ports::SettingsStore {
 public:
  explicit KeyFileSettingsStore(std::string filePath);
  ~KeyFileSettingsStore() override;
  KeyFileSettingsStore(const KeyFileSettingsStore&) = delete;
  KeyFileSettingsStore& operator=(const KeyFileSettingsStore&) = delete;

  std::optional<std::string> GetString(std::string_view keyPath, std::string_view name) override;
  bool SetString(std::string_view keyPath, std::string_view name, std::string_view value) override;
  // Removes the key's group. Refused (false, nothing changes) while keys
  // below it ("<keyPath>\...") exist.
  bool DeleteKey(std::string_view keyPath) override;
  // Saves when something changed: the folder is made (mode 0700) when
  // missing, the file written beside the old one (mode 0600) and renamed over
  // it. False when the save failed or the file could not be read at the start
  // (then it is never written, so nothing of it is lost).
  bool Flush() override;

  const std::string& FilePath() const { return path_; }
  bool HasUnsavedChanges() const { return dirty_; }
  // The file a parse failure moved aside ("" when none).
  const std::string& SetAsidePath() const { return setAside_; }

  // Why the last save with changes to keep failed: the reason of the write
  // (the folder could not be made, the write was refused or failed; a file
  // that leads to the source is Reason::IsSource), or of the read at the
  // start for a file that is never written. Ok once a save succeeded, and
  // before any failed.
  const fileio::IoResult& SaveFailure() const { return failure_; }
  // The failure to tell the user, once: SaveFailure() unless the same
  // failure (the same reason and error number) was taken already since the
  // last successful save; ok otherwise. So a run whose saves all fail alike
  // tells it once; a save that succeeds, or one that fails otherwise, makes
  // the next failure one to tell again.
  fileio::IoResult TakeFailureToTell();

 private:
  void EnsureLoaded();
  fileio::IoResult Save();
  bool Failed(const fileio::IoResult& why);

  std::string path_;
  GKeyFile* file_ = nullptr;
  bool loaded_ = false;
  bool dirty_ = false;
  bool readOnly_ = false;  // the file exists but could not be read
  fileio::IoResult readFailure_;  // why, when readOnly_
  std::string setAside_;
  fileio::IoResult failure_;  // of the last save with changes to keep
  fileio::IoResult told_;     // the failure taken to tell since the last successful save
};

// How a settings file left unsaved is told: the message box's text (its
// first line, the file and the reason, on lines of their own) and one line
// for standard error.
std::string UnsavedSettingsMessage(const std::string& file, const fileio::IoResult& why);
std::string UnsavedSettingsLine(const std::string& file, const fileio::IoResult& why);

// The folder of the settings file: the one set by SetSettingsFolder when set,
// else $DEVEROVU_CONFIG_DIR when set and not empty, else
// $XDG_CONFIG_HOME/deverovu (when absolute), else $HOME/.config/deverovu.
std::string SettingsFolder();
// Redirects the settings folder ("" returns to the rule above); the cached
// settings file is dropped, unsaved changes with it.
void SetSettingsFolder(const std::string& folder);

}  // namespace app

namespace modRegistry {

// The root key of the current user, as its classic handle value. The settings
// file holds this root only: other roots read as missing and take no writes.
constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;

// Stores `value` as the value `valueName` of the key, creating the key.
// Failures are not returned: a save that fails keeps the change for the
// next save and leaves its reason to TakeUnsavedSettings.
void SetStringValue(uint32_t root, std::string_view keyPath, std::string_view valueName, std::string_view value);
// The stored text, or `defaultValue` when the key or value is missing or the
// stored value is not a readable text. An empty stored text is returned as
// such.
std::string GetStringValue(uint32_t root, std::string_view keyPath, std::string_view valueName,
                           std::string_view defaultValue = {});
// Reads a stored whole number (window placement, scheme index): a decimal
// text, read the same in every locale, rounded half to even. When the value
// is missing, is no number or does not fit 32 bits, `value` keeps what it
// held and the result is false.
bool GetNumberValue(uint32_t root, std::string_view keyPath, std::string_view valueName, int32_t& value);
// Deletes the key with all its values; the keys above it stay. Failures are
// not returned (as for SetStringValue).
void DeleteKey(uint32_t root, std::string_view keyPath);

// The store the procedures above use: the settings file of
// app::SettingsFolder(), unless replaced by UseStore (tests and tools pass a
// ports::MemorySettingsStore; nullptr returns to the settings file).
ports::SettingsStore& Store();
void UseStore(ports::SettingsStore* store);

// A settings file whose changes are not saved, to be told to the user.
struct UnsavedSettings {
  std::string file;
  fileio::IoResult why;
};
// The store's failure to tell (KeyFileSettingsStore::TakeFailureToTell):
// once taken, the same failure is not given again until a save succeeds.
// Nothing when the last save succeeded or the store is no settings file.
std::optional<UnsavedSettings> TakeUnsavedSettings();

// While one exists, SetStringValue and DeleteKey change the store in memory
// only; when the last one ends, the store is flushed once.
class BatchScope {
 public:
  BatchScope();
  ~BatchScope();
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;
};

}  // namespace modRegistry
