// A table of numbered texts: loaded from a text file of entries (a number, a
// space and the text), looked up by number, edited and written back. The
// interface texts read the language file through it.
//
// Reading rule: the file is decoded as a whole (app/text_decoding.h) and
// split into entries at line ends and commas. Blanks (spaces, tabs) before an
// entry are skipped; an entry that begins with a double quote runs to the
// next double quote (commas and line breaks included) and is taken without
// its quotes, and whatever follows the closing quote up to the next comma or
// line end is dropped; elsewhere quotes are ordinary characters. Each entry
// is trimmed of spaces (not tabs) at both ends; an entry without a space, or
// whose part before the first space is not a decimal number (optional sign,
// fraction and exponent; read the same in every locale), is skipped.
// Otherwise the number, rounded half to even, is the id and everything after
// that first space is the text; a number outside -32768..32767 gives the id 0
// and the text is still kept. Duplicate ids are all kept; look-ups find the
// first. The table holds at most 32767 entries; the rest of a longer file is
// ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class clsReadString {
 public:
  // Files larger than this are not language files; they load as empty.
  static constexpr uint64_t kMaxFileBytes = uint64_t{16} << 20;
  static constexpr int16_t kMaxEntries = 32767;

  struct Entry {
    int16_t ResId = 0;
    std::string Text;
  };

  clsReadString();
  ~clsReadString();

  // Removes every entry; the count becomes 0.
  void ClearResTable();
  // Replaces the table by the file's entries. A file that does not exist
  // (not a regular file) changes nothing and returns false with error 9 in
  // LastError(); a file that exists but cannot be read leaves the table empty
  // (count 0) and returns true.
  bool LoadResFile(const std::string& lzFilename);
  // The same for bytes already in memory.
  void LoadResBytes(const uint8_t* data, size_t size);

  // The 0-based position of the first entry with the id, -1 when none.
  int16_t FindResID(int16_t ResId) const;
  // The text of the first entry with the id, else `Default`.
  std::string GetResString(int16_t ResId, std::string_view Default = {}) const;
  // Replaces the text of the first entry with the id; nothing when absent.
  void SetResString(int16_t ResId, std::string_view Value);
  // Appends an entry. An id already present raises vb::Error 9 and the table
  // stays as it was; so does a full table.
  void AddResString(int16_t ResId, std::string_view Value);
  // Removes the first entry with the id, keeping the order of the others;
  // removing the last entry leaves the count -1.
  void RemoveResString(int16_t ResId);
  // Writes every entry as "<id> <text>\n" in UTF-8, atomically; an empty
  // table writes an empty file. Raises vb::Error 75 when the file cannot be
  // written (the old file, if any, is then unchanged).
  void SaveResTable(const std::string& lzFilename) const;

  // -1 for a new table and after the last entry was removed, 0 after a clear
  // or an empty load, else the number of entries.
  int16_t Count() const { return count_; }
  const std::vector<Entry>& Entries() const { return entries_; }

  // The error a load left (number 9, "File Not Found:" and the name), or none.
  struct ErrorRecord {
    int number = 0;
    std::string description;
  };
  const std::optional<ErrorRecord>& LastError() const { return lastError_; }

  // Raised after each entry a load stores, with that entry's fields.
  std::function<void(int16_t& id, std::string& text)> EmumResTable;
  // Run once after every entry a load reads, stored or skipped. By default
  // a bounded pass over pending window events when a display is open, and
  // nothing otherwise.
  std::function<void()> PumpEvents;

 private:
  void ParseText(std::string_view text);
  void TakeEntry(std::string_view entry);

  std::vector<Entry> entries_;
  int16_t count_ = -1;
  bool loaded_ = false;
  std::string fileName_;
  std::optional<ErrorRecord> lastError_;
};

// The numeric test of an entry's head: an optionally signed decimal number
// with an optional fraction and exponent, blanks (spaces, tabs) around it
// allowed. Locale-independent. Nothing when the text is no such number; an
// infinite value for a number too large for a double.
std::optional<double> ParseDecimalNumber(std::string_view text);

}  // namespace app
