/*
 * Implements the settings store over a GLib key file, plus the registry-style procedures on top of
 * it. KeyFileSettingsStore loads on first use, checks group and entry names before every access,
 * and marks itself dirty on change; Flush then writes the whole file atomically. A damaged file is
 * renamed aside, and an unreadable one makes the store read-only. The modRegistry procedures go
 * through Store(), which is either a replacement set by UseStore or a file store created on demand
 * under SettingsFolder(). A depth counter defers flushes until the outermost BatchScope ends, and
 * save failures are handed out once through TakeUnsavedSettings.
 */
#include "app/modRegistry.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/clsReadString.h"
#include "platform/base/fileio.h"
#include "platform/base/vb.h"

namespace app {

namespace {

// A settings file larger than this is not a settings file this program wrote.
constexpr uint64_t kMaxSettingsBytes = uint64_t{16} << 20;

// With an explicit length, GLib also rejects any NUL byte inside the span, so embedded NULs fail
// here.
bool IsValidText(std::string_view s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

// Checks bytes: bytes of 0x80 and up pass, so UTF-8 letters are allowed, while newline, tab and
// DEL are refused because they would break a line of the file.
bool HasControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// What the key file format can hold as a group name.
bool IsGroupName(std::string_view s) {
  // Brackets would end or open a group header line.
  return !s.empty() && IsValidText(s) && !HasControl(s) && s.find_first_of("[]") == std::string_view::npos;
}

// What it can hold as an entry name.
bool IsEntryName(std::string_view s) {
  // '=' splits an entry line into name and value, and a leading '#' would make the line a comment.
  // Names with edge spaces are refused, so a name always reads back unchanged.
  return !s.empty() && IsValidText(s) && !HasControl(s) && s.find_first_of("=[]") == std::string_view::npos &&
         s.front() != ' ' && s.back() != ' ' && s.front() != '#';
}

void ReportOnce(const std::string& message) {
  // Process-wide: only the first message is printed, and any later, different message is dropped.
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "deverovu: %s\n", message.c_str());
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the caller's struct instead of a shared static; the stamp takes 16 characters,
  // well inside the 32-byte buffer.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames a damaged file to an unused "<path>.bad-<time>[-n]" name; "" and
// why when it cannot be moved.
std::string MoveAside(const std::string& path, fileio::IoResult& why) {
  const std::string base = path + ".bad-" + UtcStamp();
  // Tries base, then base-1 up to base-999, skipping names that exist. The first rename error
  // stops the search and returns errno as the reason.
  for (int n = 0; n < 1000; ++n) {
    const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    if (fileio::Exists(target)) continue;
    if (::rename(path.c_str(), target.c_str()) == 0) return target;
    why = fileio::IoResult::FromErrno(errno);
    return {};
  }
  // Every name in the range exists.
  why = fileio::IoResult::Because(fileio::Reason::NameTaken);
  return {};
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// Empty means no override; SetSettingsFolder sets it.
std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

// No file access here; the file is read on the first call of any method.
KeyFileSettingsStore::KeyFileSettingsStore(std::string filePath) : path_(std::move(filePath)) {}

KeyFileSettingsStore::~KeyFileSettingsStore() {
  // file_ is null only if no method ever ran EnsureLoaded.
  if (file_ != nullptr) g_key_file_free(file_);
}

void KeyFileSettingsStore::EnsureLoaded() {
  // Set first, so a failed load is not retried; from here on file_ is never null.
  if (loaded_) return;
  loaded_ = true;
  file_ = g_key_file_new();
  // A missing file gives an empty, writable store; the first Flush with changes creates the file.
  if (!fileio::Exists(path_)) return;
  std::vector<uint8_t> bytes;
  if (const fileio::IoResult read = fileio::ReadWholeFile(path_, bytes, kMaxSettingsBytes); !read) {
    struct stat st;
    // Tells an oversized regular file from one that cannot be read: an oversized file falls
    // through and is moved aside like a damaged one.
    const bool tooLarge = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<uint64_t>(st.st_size) > kMaxSettingsBytes;
    if (!tooLarge) {
      // Unreadable (no permission, not a file): keep it and never write it.
      readOnly_ = true;
      readFailure_ = read;
      ReportOnce("the settings file " + path_ + " cannot be read; settings changes will not be kept");
      return;
    }
  } else {
    GError* error = nullptr;
    // Only the parse result is used; the GError is freed just so it does not leak.
    const bool parsed = g_key_file_load_from_data(file_, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                                  G_KEY_FILE_NONE, &error);
    if (error != nullptr) g_error_free(error);
    if (parsed) return;
    // A failed parse may leave some groups loaded; starting from a new key file makes the store
    // start empty.
    g_key_file_free(file_);
    file_ = g_key_file_new();
  }
  // Reached for an oversized or unparsable file; on failure MoveAside records its reason in
  // readFailure_.
  setAside_ = MoveAside(path_, readFailure_);
  if (setAside_.empty()) {
    // The damaged file still sits at the path, so writing would overwrite it; the store becomes
    // read-only instead.
    readOnly_ = true;
    ReportOnce("the settings file " + path_ + " is damaged and could not be moved aside; settings changes will not be kept");
  } else {
    ReportOnce("the settings file " + path_ + " is damaged; it was moved to " + setAside_ +
               " and the settings start from their defaults");
  }
}

std::optional<std::string> KeyFileSettingsStore::GetString(std::string_view keyPath, std::string_view name) {
  EnsureLoaded();
  // Invalid names read as missing rather than as an error.
  if (!IsGroupName(keyPath) || !IsEntryName(name)) return std::nullopt;
  const std::string group(keyPath), entry(name);
  GError* error = nullptr;
  // Returns a new allocation, or null when the group or entry is missing or the stored text is not
  // valid UTF-8. The text is copied and the allocation freed.
  gchar* value = g_key_file_get_string(file_, group.c_str(), entry.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  if (value == nullptr) return std::nullopt;
  std::string result(value);
  g_free(value);
  return result;
}

bool KeyFileSettingsStore::SetString(std::string_view keyPath, std::string_view name, std::string_view value) {
  EnsureLoaded();
  if (!IsGroupName(keyPath) || !IsEntryName(name)) return false;
  // Cuts the value at its first NUL byte: "ab\0c" is stored as "ab".
  const std::string text(value.substr(0, value.find('\0')));
  if (!IsValidText(text)) return false;
  const std::string group(keyPath), entry(name);
  // GLib escapes newlines and the like in the value, so any valid UTF-8 text reads back unchanged.
  g_key_file_set_string(file_, group.c_str(), entry.c_str(), text.c_str());
  // Set even when the value is unchanged, so the next Flush writes the file.
  dirty_ = true;
  return true;
}

bool KeyFileSettingsStore::DeleteKey(std::string_view keyPath) {
  EnsureLoaded();
  if (!IsGroupName(keyPath)) return false;
  const std::string group(keyPath);
  // Only a group that starts with "<keyPath>\" counts as below: deleting "A\B" is refused while
  // "A\B\C" exists, but "A\BC" does not block it.
  const std::string below = group + "\\";
  gsize count = 0;
  gchar** groups = g_key_file_get_groups(file_, &count);
  bool hasSubKeys = false;
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(groups[i]).substr(0, below.size()) == below) hasSubKeys = true;
  }
  g_strfreev(groups);
  if (hasSubKeys) return false;
  // A missing group counts as deleted, with nothing to save.
  if (!g_key_file_has_group(file_, group.c_str())) return true;
  g_key_file_remove_group(file_, group.c_str(), nullptr);
  dirty_ = true;
  return true;
}

bool KeyFileSettingsStore::Flush() {
  EnsureLoaded();
  // A read-only store always returns false; only when there are changes to keep does it record the
  // read failure as the save failure.
  if (readOnly_) return dirty_ ? Failed(readFailure_) : false;
  if (!dirty_) return true;
  const fileio::IoResult saved = Save();
  if (!saved) return Failed(saved);
  // Success clears both the failure and what was told, so the next failure is told again.
  dirty_ = false;
  failure_ = {};
  told_ = {};
  return true;
}

bool KeyFileSettingsStore::Failed(const fileio::IoResult& why) {
  // A failure always has a reason to tell.
  failure_ = why.ok() ? fileio::IoResult::Because(fileio::Reason::IoError) : why;
  return false;
}

fileio::IoResult KeyFileSettingsStore::Save() {
  const size_t slash = path_.rfind('/');
  // A path with no slash, or one directly below "/", needs no folder made.
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path_.substr(0, slash);
    // With path "/home/u/.config/x/settings.ini" this creates "/home/u/.config/x" and any missing
    // parents, each with mode 0700.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
      // The folder, or one it lies in, is a file (~/.config a regular
      // file): that is what stops the save, not a missing name.
      if (errno == ENOTDIR) return {fileio::Reason::NotAFolder, ENOTDIR};
      return fileio::IoResult::FromErrno(errno);
    }
  }
  gsize size = 0;
  // Serialises the whole store; the text is freed after the write whether the write succeeded or
  // not.
  gchar* data = g_key_file_to_data(file_, &size, nullptr);
  if (data == nullptr) return fileio::IoResult::Because(fileio::Reason::OutOfMemory);
  // The writer callback only writes the bytes to the descriptor it is given; AtomicWrite handles
  // the file itself, with mode 0600.
  const fileio::IoResult saved = fileio::AtomicWrite(
      path_, [&](int fd) { return fileio::WriteAll(fd, reinterpret_cast<const uint8_t*>(data), size); }, 0600);
  g_free(data);
  return saved;
}

fileio::IoResult KeyFileSettingsStore::TakeFailureToTell() {
  // If two saves fail with the same result, the first call returns that failure and the second
  // returns ok; a different failure is returned again.
  if (failure_.ok() || failure_ == told_) return {};
  told_ = failure_;
  return failure_;
}

std::string UnsavedSettingsMessage(const std::string& file, const fileio::IoResult& why) {
  return "在保存设置的过程中发生错误，更改的设置没有保存:\n\n" + file + "\n原因:  " + why.Text();
}

std::string UnsavedSettingsLine(const std::string& file, const fileio::IoResult& why) {
  return "更改的设置没有保存到 " + file + "，原因: " + why.Text();
}

std::string SettingsFolder() {
  // The override wins over every environment variable.
  if (!FolderOverride().empty()) return FolderOverride();
  const std::string own = Env("DEVEROVU_CONFIG_DIR");
  // Unlike $XDG_CONFIG_HOME, a relative $DEVEROVU_CONFIG_DIR is used as given.
  if (!own.empty()) return own;
  const std::string xdg = Env("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg + "/deverovu";
  std::string home = Env("HOME");
  // GLib's home folder lookup is the fallback when $HOME is unset or empty.
  if (home.empty()) home = g_get_home_dir();
  return home + "/.config/deverovu";
}

}  // namespace app

namespace modRegistry {

namespace {

// file is owned and created on demand; replacement is not owned and must outlive its use;
// batchDepth counts open BatchScopes.
struct StoreState {
  std::unique_ptr<app::KeyFileSettingsStore> file;
  ports::SettingsStore* replacement = nullptr;
  int batchDepth = 0;
};

StoreState& State() {
  static StoreState state;
  return state;
}

void FlushUnlessBatched() {
  // The flush result is ignored; a failure stays recorded in the store for TakeUnsavedSettings.
  if (State().batchDepth == 0) Store().Flush();
}

}  // namespace

ports::SettingsStore& Store() {
  StoreState& s = State();
  // A replacement takes precedence, but the file store is kept: UseStore(nullptr) returns to the
  // same object, unsaved changes included.
  if (s.replacement != nullptr) return *s.replacement;
  // SettingsFolder() is read only here, at creation, which is why SetSettingsFolder drops the
  // store.
  if (!s.file) s.file = std::make_unique<app::KeyFileSettingsStore>(app::SettingsFolder() + "/settings.ini");
  return *s.file;
}

void UseStore(ports::SettingsStore* store) { State().replacement = store; }

std::optional<UnsavedSettings> TakeUnsavedSettings() {
  // Replacement stores are not file stores, so the cast gives null and nothing is reported.
  auto* file = dynamic_cast<app::KeyFileSettingsStore*>(&Store());
  if (file == nullptr) return std::nullopt;
  const fileio::IoResult why = file->TakeFailureToTell();
  if (why.ok()) return std::nullopt;
  return UnsavedSettings{file->FilePath(), why};
}

void SetStringValue(uint32_t root, std::string_view keyPath, std::string_view valueName, std::string_view value) {
  // Values under other roots are dropped without a write.
  if (root != HKEY_CURRENT_USER) return;
  // A value the store refused (bad name or invalid text) causes no flush.
  if (Store().SetString(keyPath, valueName, value)) FlushUnlessBatched();
}

std::string GetStringValue(uint32_t root, std::string_view keyPath, std::string_view valueName,
                           std::string_view defaultValue) {
  if (root != HKEY_CURRENT_USER) return std::string(defaultValue);
  const std::optional<std::string> value = Store().GetString(keyPath, valueName);
  return value ? *value : std::string(defaultValue);
}

bool GetNumberValue(uint32_t root, std::string_view keyPath, std::string_view valueName, int32_t& value) {
  if (root != HKEY_CURRENT_USER) return false;
  const std::optional<std::string> text = Store().GetString(keyPath, valueName);
  if (!text) return false;
  // value is written only when the text parses and fits 32 bits, so on any failure the caller's
  // value is kept.
  const std::optional<double> number = app::ParseDecimalNumber(*text);
  int32_t converted = 0;
  if (!number || !vb::TryToInt32(*number, converted)) return false;
  value = converted;
  return true;
}

void DeleteKey(uint32_t root, std::string_view keyPath) {
  if (root != HKEY_CURRENT_USER) return;
  // A refused delete (keys still below it) is not flushed.
  if (Store().DeleteKey(keyPath)) FlushUnlessBatched();
}

// Scopes nest: with two open, the inner one's end leaves depth 1 and does not flush; the outer
// one's end flushes once.
BatchScope::BatchScope() { ++State().batchDepth; }

BatchScope::~BatchScope() {
  // Flushes whatever Store() is at that moment, even when nothing changed; a clean store returns
  // quickly.
  if (--State().batchDepth == 0) Store().Flush();
}

}  // namespace modRegistry

namespace app {

void SetSettingsFolder(const std::string& folder) {
  FolderOverride() = folder;
  // Destroying the store frees it without saving, so unsaved changes are lost; the next Store()
  // builds the path from the new folder. A replacement set by UseStore stays in effect.
  modRegistry::State().file.reset();
}

}  // namespace app
