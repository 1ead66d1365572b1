// Choice lists of the choice editor, the colour texts of colour rows and the
// byte-order sort of the font list.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "listcontrol/ctlListbox.h"
#include "platform/base/vb.h"

namespace listcontrol {

namespace {

// Gives the values from `from` up to and including `to`, in steps of `step`, as decimal text. A
// step of 0 or less, or `from` above `to`, gives an empty list.
std::vector<std::string> Range(int64_t from, int64_t to, int64_t step) {
  std::vector<std::string> out;
  if (step <= 0) return out;
  for (int64_t v = from; v <= to; v += step) out.push_back(std::to_string(v));
  return out;
}

// A range part: a whole number (halves to even); a missing or unreadable part
// counts as 0.
int64_t RangePart(const std::string& text) {
  double v = 0;
  if (!vb::TryParseNumber(text, v)) return 0;
  v = vb::RoundHalfEven(v);
  if (!(v > -9.0e15 && v < 9.0e15)) return 0;
  return static_cast<int64_t>(v);
}

// Copies each piece into its own string, because SplitChoices returns views into `items`.
std::vector<std::string> Pieces(const std::string& items) {
  std::vector<std::string> out;
  for (std::string_view p : SplitChoices(items)) out.emplace_back(p);
  return out;
}

}  // namespace

// The tests run in order. Any "|" makes a plain list, text without "#" is a one-item list, then
// come the named lists, and a "#a-b-c#" range is last. Example: "#1-10-3#" gives 1, 4, 7, 10.
std::vector<std::string> ctlListbox::ChoiceList(const std::string& items) {
  if (items.find('|') != std::string::npos) return Pieces(items);
  if (items.find('#') == std::string::npos) return {items};
  if (items == "#Font#") return FontFamilies();
  if (items == "#FontSize#") {
    return {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};
  }
  if (items == "#Percent100#") return Range(0, 100, 1);
  if (items == "#Percent100A5#") return Range(0, 100, 5);
  if (items == "#Percent100A10#") return Range(0, 100, 10);
  if (items == "#Percent10#") return Range(0, 10, 1);
  if (items == "#Boolean#") return {"True", "False"};
  if (items == "#YesNo#") return {"Yes", "No"};
  if (items.find('-') == std::string::npos) return {};
  // Every "#" is dropped wherever it stands, and the rest is cut at each dash. A leading minus is
  // therefore a separator: "#-5-5#" gives parts "", "5", "5", which read as 0, 5 and 5.
  std::string rest;
  for (char ch : items) {
    if (ch != '#') rest.push_back(ch);
  }
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dash = rest.find('-', start);
    parts.push_back(rest.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  const int64_t a = RangePart(parts[0]);
  const int64_t b = parts.size() > 1 ? RangePart(parts[1]) : 0;
  int64_t c = parts.size() > 2 ? RangePart(parts[2]) : 0;
  // A missing, unreadable or zero step becomes 1.
  if (c == 0) c = 1;
  // A list beyond what a person can pick from is cut (and a negative step
  // gives nothing, as it never reaches the end).
  constexpr int64_t kMaxEntries = 100000;
  // Past the cap the end is moved so that exactly kMaxEntries values come out: "#0-1000000#" gives
  // 0 to 99999.
  if (c > 0 && b >= a && (b - a) / c >= kMaxEntries) return Range(a, a + (kMaxEntries - 1) * c, c);
  return Range(a, b, c);
}

std::vector<std::string> ctlListbox::DirectoryChoices(const std::string& items) {
  if (items.find('|') != std::string::npos) return Pieces(items);
  // Only "#WINDOWS#" reads the file system. It lists the current working directory, with
  // directories shown in square brackets.
  if (items != "#WINDOWS#") return {};
  std::vector<std::string> out;
  // Because an error code is passed, a directory that cannot be opened gives an empty list instead
  // of throwing. An entry whose type cannot be read is shown as a plain name.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    out.push_back(entry.is_directory(ec) ? "[" + name + "]" : name);
  }
  // Sorts in byte order, so a bracketed directory comes after names starting with capitals and
  // before lower-case ones.
  std::sort(out.begin(), out.end());
  return out;
}

void cBubbleSort(std::vector<std::string>& inputArray) {
  // Byte order (case counts: "B" before "a"), as the plain comparison does.
  std::sort(inputArray.begin(), inputArray.end());
}

const std::vector<std::string>& FontFamilies() {
  // The list is filled once, on the first call, so fonts installed later are not seen.
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** list = nullptr;
    int n = 0;
    // With no font map the count stays 0 and the list is empty. Only the array is freed below; the
    // family objects belong to the map.
    if (map != nullptr) pango_font_map_list_families(map, &list, &n);
    for (int i = 0; i < n; ++i) names.emplace_back(pango_font_family_get_name(list[i]));
    g_free(list);
    cBubbleSort(names);
    return names;
  }();
  return families;
}

// ---- colour texts --------------------------------------------------------------

std::string ColorToText(int64_t color) {
  char buf[20];
  // Writes the low 32 bits in upper-case hex without leading zeros, so 255 gives "FF", which
  // ColorFromText reads back as 255.
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint32_t>(color)));
  return buf;
}

namespace {
bool HexPair(const std::string& s, size_t at, uint8_t& out) {
  int v = 0;
  for (size_t i = at; i < at + 2; ++i) {
    const char ch = s[i];
    int d;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + d;
  }
  out = static_cast<uint8_t>(v);
  return true;
}
}  // namespace

void SplitColorText(const std::string& text, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // Only the last six hex digits count; they are left-padded with zeros and read as BBGGRR. So
  // "FF" becomes "0000FF", which is red 255. A pair with a non-hex character leaves that byte as
  // the caller had it.
  std::string six = text.size() > 6 ? text.substr(text.size() - 6) : text;
  six.insert(0, 6 - six.size(), '0');
  HexPair(six, 4, red);
  HexPair(six, 2, green);
  HexPair(six, 0, blue);
}

uint32_t ColorFromText(const std::string& text) {
  uint8_t r = 0, g = 0, b = 0;
  SplitColorText(text, r, g, b);
  return uint32_t{r} + 256u * g + 65536u * b;
}

}  // namespace listcontrol
