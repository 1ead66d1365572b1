/*
 * Loads, looks up and edits the numbered text table. A load runs LoadResFile, then LoadResBytes,
 * then DecodeTextFile, then ParseText. ParseText cuts the text into entries and hands each one to
 * TakeEntry, which trims it, reads its head with ParseDecimalNumber and appends it. Every editing
 * method keeps count_ equal to the entry count, except that count_ is -1 for a fresh table or one
 * emptied by removal. Look-ups scan linearly and return the first matching id.
 */
#include "app/clsReadString.h"

#include <gdk/gdk.h>

#include <charconv>
#include <limits>

#include "app/text_decoding.h"
#include "platform/base/fileio.h"
#include "platform/base/modCommon.h"
#include "platform/base/vb.h"
#include "platform/toolkit/toolkit_gtk.h"

namespace app {

namespace {

void PumpWhenDisplayed() {
  // Events are pumped only when a default display exists, so a load without a window system runs
  // no toolkit code.
  if (gdk_display_get_default() != nullptr) toolkit::PumpEvents();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Unlike IsBlank, only spaces are trimmed, so a tab at either end stays in the entry.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> ParseDecimalNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Shape check: digits [. digits] | . digits, then [eE [sign] digits].
  size_t i = 0, mantissaDigits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
  }
  // A lone sign or "." has no mantissa digit, so "-" and "." are refused.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t digitsStart = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    // An "e" with no digits after it, as in "12e", refuses the whole text instead of reading 12.
    if (j == digitsStart) return std::nullopt;
    i = j;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: a negative exponent made it tiny, else it is huge.
    const bool tiny = s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

clsReadString::clsReadString() : PumpEvents(PumpWhenDisplayed) {}

clsReadString::~clsReadString() { ClearResTable(); }

void clsReadString::ClearResTable() {
  entries_.clear();
  count_ = 0;
}

bool clsReadString::LoadResFile(const std::string& lzFilename) {
  if (!modCommon::FileExists(lzFilename)) {
    lastError_ = ErrorRecord{9, "File Not Found:\n" + lzFilename};
    return false;
  }
  // Set before the read, so a file that exists but cannot be read still counts as loaded, with an
  // empty table and count 0.
  loaded_ = true;
  fileName_ = lzFilename;
  ClearResTable();
  std::vector<uint8_t> bytes;
  if (!fileio::ReadWholeFile(lzFilename, bytes, kMaxFileBytes)) return true;
  LoadResBytes(bytes.data(), bytes.size());
  return true;
}

void clsReadString::LoadResBytes(const uint8_t* data, size_t size) {
  // Clearing first sets the count to 0 even for empty input, so a load never leaves -1.
  ClearResTable();
  ParseText(DecodeTextFile(data, size));
}

void clsReadString::ParseText(std::string_view text) {
  size_t pos = 0;
  const size_t n = text.size();
  // The cap keeps count_ within int16_t.
  while (pos < n && count_ < kMaxEntries) {
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos >= n) break;
    std::string_view entry;
    if (text[pos] == '"') {
      const size_t close = text.find('"', pos + 1);
      const size_t end = close == std::string_view::npos ? n : close;
      entry = text.substr(pos + 1, end - pos - 1);
      // With no closing quote the entry runs to the end of the text. Otherwise anything between
      // the quote and the next separator is dropped: "5 a,b"x,6 c gives the entries "5 a,b" and "6
      // c".
      const size_t sep = close == std::string_view::npos ? n : text.find_first_of(",\n", close + 1);
      pos = sep == std::string_view::npos ? n : sep + 1;
    } else {
      const size_t sep = text.find_first_of(",\n", pos);
      const size_t end = sep == std::string_view::npos ? n : sep;
      entry = text.substr(pos, end - pos);
      // Without a separator pos becomes n + 1, which ends the loop.
      pos = end + 1;
    }
    TakeEntry(entry);
    if (PumpEvents) PumpEvents();
  }
}

void clsReadString::TakeEntry(std::string_view entry) {
  entry = TrimSpaces(entry);
  if (entry.empty()) return;
  const size_t space = entry.find(' ');
  if (space == std::string_view::npos) return;
  // The head is passed with its trailing space, which ParseDecimalNumber trims. For "12 abc" it
  // reads 12 and the text is "abc".
  const std::optional<double> number = ParseDecimalNumber(entry.substr(0, space + 1));
  if (!number) return;
  int16_t id = 0;
  // A failed conversion still stores the entry, with id 0.
  if (!vb::TryToInt16(*number, id)) id = 0;
  entries_.push_back(Entry{id, std::string(entry.substr(space + 1))});
  ++count_;
  // The callback gets references to the stored entry, so it can change the id or text that are
  // kept.
  if (EmumResTable) EmumResTable(entries_.back().ResId, entries_.back().Text);
}

int16_t clsReadString::FindResID(int16_t ResId) const {
  // A count of -1 or 0 means the table is empty.
  if (count_ <= 0) return -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].ResId == ResId) return static_cast<int16_t>(i);
  }
  return -1;
}

std::string clsReadString::GetResString(int16_t ResId, std::string_view Default) const {
  const int16_t at = FindResID(ResId);
  return at < 0 ? std::string(Default) : entries_[static_cast<size_t>(at)].Text;
}

void clsReadString::SetResString(int16_t ResId, std::string_view Value) {
  const int16_t at = FindResID(ResId);
  if (at >= 0) entries_[static_cast<size_t>(at)].Text = std::string(Value);
}

void clsReadString::AddResString(int16_t ResId, std::string_view Value) {
  // Normalises -1 to 0 so the count matches the entries after the append.
  if (count_ < 0) count_ = 0;
  if (FindResID(ResId) >= 0) {
    // Thrown before any change, so the table stays as it was.
    throw vb::Error(9, "ID already exsits in the table. [" + std::to_string(ResId) + "]");
  }
  if (count_ >= kMaxEntries) throw vb::Error(6, "Overflow");
  entries_.push_back(Entry{ResId, std::string(Value)});
  ++count_;
}

void clsReadString::RemoveResString(int16_t ResId) {
  const int16_t at = FindResID(ResId);
  if (at < 0) return;
  entries_.erase(entries_.begin() + at);
  --count_;
  // Leaves -1, not 0, so an empty table after a removal can be told apart from one after a clear;
  // AddResString turns it back into 0.
  if (count_ == 0) count_ = -1;
}

void clsReadString::SaveResTable(const std::string& lzFilename) const {
  std::string text;
  for (const Entry& e : entries_) text += std::to_string(e.ResId) + " " + e.Text + "\n";
  if (!fileio::AtomicWriteBytes(lzFilename, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    throw vb::Error(75, "Path/File access error");
  }
}

}  // namespace app
