/*
 * Writes a surface as a PNG datastream, either into a byte vector or into a file. A cPNGwriter
 * first collects properties through SetProperty: ten standard texts, a time stamp, a background
 * colour, a filter choice and custom keyword texts, with m_Mask marking which ones are set.
 * BuildDatastream turns the surface into palette or true-colour rows through pngcolor and filters
 * every row, starting from the last stored row. It then compresses the rows with zlib and emits
 * the chunks in a fixed order, placing the Title and Author texts before the image data and the
 * other texts after it. WritePNG calls BuildDatastream and decides where the bytes go.
 */
#include "codecs/cPNGwriter.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/png_colortype.h"
#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/base/fileio.h"
#include "platform/base/vb.h"

namespace {

// IsSingleCode accepts only values made of exactly one of these bits, so a code that combines two
// properties, or one above 8192, is refused everywhere.
constexpr int32_t kValidCodes = 0x3FFF;  // 1 .. 8192, one bit each
// CleanText cuts a longer text to this many code points before it checks the characters.
constexpr size_t kMaxTextChars = 32700;
// Keywords are cut to this many code points before trimming. Each character that passes becomes
// one Latin-1 byte, so the chunk keyword never exceeds this length.
constexpr size_t kMaxKeywordChars = 79;
// A custom text whose Latin-1 bytes exceed this length is written as zTXt, provided its
// compression succeeds.
constexpr size_t kZtxtThreshold = 1024;

// Entry i belongs to the property code 1 << i. CleanKeyword matches keywords against these names
// without regard to case.
const char* const kStandardKeywords[10] = {"Title",      "Author",     "Description", "Copyright", "Creation Time",
                                           "Software",   "Disclaimer", "Warning",     "Source",    "Comment"};

// Example: 8 passes; 6 fails because it has two bits; 16384 fails because it lies outside
// kValidCodes.
bool IsSingleCode(int32_t id) { return id > 0 && (id & kValidCodes) == id && (id & (id - 1)) == 0; }

// Precondition: id must be a single bit, as IsSingleCode checks, or the loop never finds it. For
// example, 16 gives slot 4.
int SlotOf(int32_t id) {
  int slot = 0;
  while ((1 << slot) != id) ++slot;
  return slot;  // 0..9 for texts, 11 for 2048 (mapped to 10 by the caller)
}

// UTF-8 to code points; false for malformed input.
bool DecodeUtf8(const std::string& s, std::u32string& out) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the string. For example, a lone "\xC3" has i=0
    // and extra=1, and 1 >= 1 refuses it.
    if (extra > 0 && i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t d = static_cast<uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // This refuses overlong forms, values above U+10FFFF and surrogates. For example, C0 80
    // decodes to 0, which is below kMin[1] = 0x80.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Inverse of DecodeUtf8 for valid code points. For example, U+00E9 becomes C3 A9.
std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// A cleaned text or keyword (UTF-8, every character within Latin-1) as the
// bytes a chunk holds.
std::string ToLatin1(const std::string& utf8) {
  std::u32string cps;
  std::string out;
  if (!DecodeUtf8(utf8, cps)) return out;
  out.reserve(cps.size());
  // Malformed UTF-8 yields an empty result, and code points above 0xFF become '?'.
  for (char32_t cp : cps) out.push_back(static_cast<char>(cp <= 0xFF ? cp : '?'));
  return out;
}

// Lowercases ASCII and the Latin-1 capitals 0xC0..0xDE, but not 0xD7 (the multiplication sign), by
// adding 32. All other code points are unchanged.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  std::u32string x, y;
  // Malformed UTF-8 on either side, or a different count of code points, means not equal.
  if (!DecodeUtf8(a, x) || !DecodeUtf8(b, y) || x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (FoldCase(x[i]) != FoldCase(y[i])) return false;
  }
  return true;
}

std::string NumberText(double v) {
  // A whole number below 1e15 in magnitude is printed without a fraction or exponent, so 3.0 gives
  // "3". Any other value is printed with 15 significant digits, so 1e20 gives "1e+20".
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A value as text; false for an empty value or one that has no text form.
bool ValueText(const std::any& v, std::string& out) {
  if (!v.has_value()) return false;
  if (const auto* s = std::any_cast<std::string>(&v)) {
    out = *s;
  } else if (const auto* c = std::any_cast<const char*>(&v)) {
    if (*c == nullptr) return false;
    out = *c;
  } else if (const auto* b = std::any_cast<bool>(&v)) {
    out = *b ? "True" : "False";
  } else if (const auto* i = std::any_cast<int32_t>(&v)) {
    out = std::to_string(*i);
  } else if (const auto* i64 = std::any_cast<int64_t>(&v)) {
    out = std::to_string(*i64);
  } else if (const auto* u = std::any_cast<uint32_t>(&v)) {
    out = std::to_string(*u);
  } else if (const auto* i16 = std::any_cast<int16_t>(&v)) {
    out = std::to_string(*i16);
  } else if (const auto* u8 = std::any_cast<uint8_t>(&v)) {
    out = std::to_string(*u8);
  } else if (const auto* d = std::any_cast<double>(&v)) {
    out = NumberText(*d);
  } else if (const auto* f = std::any_cast<float>(&v)) {
    out = NumberText(*f);
  } else if (const auto* date = std::any_cast<PngDate>(&v)) {
    // A date is given in ToText form. Types not listed here, such as wide strings, have no text
    // form.
    out = date->ToText();
  } else {
    return false;
  }
  return true;
}

// A value as a 32-bit integer (numbers round halves to even).
bool ValueInt(const std::any& v, int32_t& out) {
  if (const auto* i = std::any_cast<int32_t>(&v)) {
    out = *i;
  } else if (const auto* u = std::any_cast<uint32_t>(&v)) {
    // The bits are reinterpreted, so 0xFFFFFFFF becomes -1.
    out = static_cast<int32_t>(*u);
  } else if (const auto* i64 = std::any_cast<int64_t>(&v)) {
    return vb::TryToInt32(static_cast<double>(*i64), out);
  } else if (const auto* i16 = std::any_cast<int16_t>(&v)) {
    out = *i16;
  } else if (const auto* u8 = std::any_cast<uint8_t>(&v)) {
    out = *u8;
  } else if (const auto* b = std::any_cast<bool>(&v)) {
    // True counts as -1 and false as 0.
    out = *b ? -1 : 0;
  } else if (const auto* d = std::any_cast<double>(&v)) {
    return vb::TryToInt32(*d, out);
  } else if (const auto* f = std::any_cast<float>(&v)) {
    return vb::TryToInt32(*f, out);
  } else if (const auto* s = std::any_cast<std::string>(&v)) {
    char* end = nullptr;
    const double parsed = std::strtod(s->c_str(), &end);
    // The whole string must be a number. "12" passes, while "", "12px" and "x" are refused.
    if (s->empty() || end == s->c_str() || *end != '\0') return false;
    return vb::TryToInt32(parsed, out);
  } else {
    return false;
  }
  return true;
}

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2000 is a leap year and 1900 is not. m must lie in 1..12, which IsValid
  // ensures by testing the month first.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// ---- datastream building ----------------------------------------------------

struct Zlib {
  // Set when compress2 was found, so that Compress asks for level 9; otherwise the plain compress
  // call with its default level is used.
  bool level9 = false;
};

// Looks for compress2 before compress, each alongside crc32, in either library name. Without a
// match, BuildDatastream writes nothing. The compression itself calls the zlib functions this file
// links against.
bool LocateZlib(Zlib& z) {
  static const char* const kLibs[2] = {"zlib1.dll", "zlib.dll"};
  for (const char* fn : {"compress2", "compress"}) {
    for (const char* lib : kLibs) {
      if (modParsers::DllHasExport(lib, fn) && modParsers::DllHasExport(lib, "crc32")) {
        z.level9 = std::strcmp(fn, "compress2") == 0;
        return true;
      }
    }
  }
  return false;
}

bool Compress(const Zlib& z, const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  // compressBound is the largest size zlib can produce for n bytes. The buffer is shrunk to the
  // real size afterwards.
  uLongf destLen = compressBound(static_cast<uLong>(n));
  try {
    out.resize(destLen);
  } catch (...) {
    // An allocation failure gives false instead of an exception.
    return false;
  }
  const int rc = z.level9 ? compress2(out.data(), &destLen, src, static_cast<uLong>(n), 9)
                          : compress(out.data(), &destLen, src, static_cast<uLong>(n));
  if (rc != Z_OK) return false;
  out.resize(destLen);
  return true;
}

void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 24));
  v.push_back(static_cast<uint8_t>(x >> 16));
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

void WriteChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  PutBE32(out, static_cast<uint32_t>(n));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (n > 0) out.insert(out.end(), data, data + n);
  // The CRC covers the type and the data but not the length. start marks where the type begins.
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(n + 4));
  PutBE32(out, static_cast<uint32_t>(crc));
}

void WriteChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  WriteChunk(out, type, data.data(), data.size());
}

// Ties favour a, then b. Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is returned.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Applies PNG filter `type` to a row; prev is the row above (zeros for none).
void FilterRow(int type, const uint8_t* cur, const uint8_t* prev, int64_t n, int bpp, uint8_t* out) {
  switch (type) {
    case 0:
      std::memcpy(out, cur, static_cast<size_t>(n));
      break;
    case 1:
      for (int64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - (i >= bpp ? cur[i - bpp] : 0));
      break;
    case 2:
      for (int64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case 3:
      for (int64_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? cur[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(cur[i] - ((left + prev[i]) >> 1));
      }
      break;
    default:
      for (int64_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? cur[i - bpp] : 0;
        const int upLeft = i >= bpp ? prev[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(cur[i] - PaethPredictor(left, prev[i], upLeft));
      }
      break;
  }
}

// The running cost of a candidate, abandoned (returns false) as soon as it
// exceeds `best`.
bool CandidateCost(int type, const uint8_t* cur, const uint8_t* prev, int64_t n, int bpp, int64_t best,
                   int64_t& sum) {
  sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const int x = cur[i];
    const int left = i >= bpp ? cur[i - bpp] : 0;
    int d;
    switch (type) {
      case 0: d = x; break;
      case 1: d = i >= bpp ? std::abs(x - left) : x; break;
      case 2: d = std::abs(x - prev[i]); break;
      case 3: d = std::abs(x - ((left + prev[i]) >> 1)); break;
      default: {
        const int upLeft = i >= bpp ? prev[i - bpp] : 0;
        d = std::abs(x - PaethPredictor(left, prev[i], upLeft));
        break;
      }
    }
    sum += d;
    if (sum > best) return false;
  }
  return true;
}

int AdaptiveFilter(const uint8_t* cur, const uint8_t* prev, int64_t n, int bpp, bool firstRow) {
  // A candidate counts only if it costs at most 254 per byte. If no type qualifies, type 0 is
  // kept.
  int64_t best = 254 * n;
  int chosen = 0;
  // The first row sees only the zero row above it, so Up, Average and Paeth are not tried.
  const int last = firstRow ? 1 : 4;
  for (int type = 0; type <= last; ++type) {
    int64_t sum;
    if (!CandidateCost(type, cur, prev, n, bpp, best, sum)) continue;
    // A candidate whose cost equals the best so far also passes, so ties go to the later type. A
    // cost of zero is stored as 1, so a later type costing 0 or 1 still replaces it.
    best = sum == 0 ? 1 : sum;
    chosen = type;
  }
  return chosen;
}

}  // namespace

// ---- dates -------------------------------------------------------------------

bool PngDate::IsValid() const {
  // The month is checked before DaysInMonth is called, so that function always gets 1..12.
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
         hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

std::string PngDate::ToText() const {
  char buf[40];
  // Fields are zero-padded: four digits for the year and two for the rest.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

// Accepts a date alone (time 00:00:00), or a date followed by ' ' or 'T' and hh:mm with an
// optional :ss. Nothing may follow, and out is left untouched on failure.
bool PngDate::FromText(const std::string& text, PngDate& out) {
  PngDate d;
  d.hour = d.minute = d.second = 0;
  int used = 0;
  const char* s = text.c_str();
  if (std::sscanf(s, "%4d-%2d-%2d%n", &d.year, &d.month, &d.day, &used) != 3) return false;
  s += used;
  if (*s == ' ' || *s == 'T') {
    ++s;
    used = 0;
    if (std::sscanf(s, "%2d:%2d%n", &d.hour, &d.minute, &used) != 2) return false;
    s += used;
    if (*s == ':') {
      ++s;
      used = 0;
      if (std::sscanf(s, "%2d%n", &d.second, &used) != 1) return false;
      s += used;
    }
  }
  if (*s != '\0' || !d.IsValid()) return false;
  out = d;
  return true;
}

// ---- cleaning ------------------------------------------------------------------

std::string cPNGwriter::CleanText(const std::string& text) {
  // Empty text, malformed UTF-8, or any character above 0xFF or any control other than tab and
  // newline gives an empty result. Both CR and CRLF become LF.
  if (text.empty()) return std::string();
  std::u32string in;
  if (!DecodeUtf8(text, in)) return std::string();
  if (in.size() > kMaxTextChars) in.resize(kMaxTextChars);
  std::u32string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c == U'\r') {
      if (i + 1 < in.size() && in[i + 1] == U'\n') ++i;
      c = U'\n';
    }
    if (c > 0xFF || (c < 32 && c != 9 && c != 10)) return std::string();
    out.push_back(c);
  }
  return EncodeUtf8(out);
}

// Returns 0 for an unusable keyword, 1 << i when it names standard keyword i, and -1 for a custom
// keyword. cleaned is filled only when the result is non-zero. Example: "  my   key " gives "my
// key" and -1, while "title" gives 1.
int32_t cPNGwriter::CleanKeyword(const std::string& keyword, std::string& cleaned) {
  cleaned.clear();
  if (keyword.empty()) return 0;
  std::u32string k;
  if (!DecodeUtf8(keyword, k)) return 0;
  if (k.size() > kMaxKeywordChars) k.resize(kMaxKeywordChars);
  // A no-break space counts as a space before trimming and collapsing, so
  // that the keyword never holds leading, trailing or double spaces.
  for (char32_t& c : k) {
    if (c == 160) c = U' ';
  }
  size_t b = 0, e = k.size();
  while (b < e && k[b] == U' ') ++b;
  while (e > b && k[e - 1] == U' ') --e;
  std::u32string out;
  for (size_t i = b; i < e; ++i) {
    if (k[i] == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(k[i]);
  }
  for (char32_t c : out) {
    // Controls, DEL and 127..160 refuse the keyword; a no-break space was already turned into a
    // space.
    if (!((c >= 32 && c <= 126) || (c >= 161 && c <= 255))) return 0;
  }
  if (out.empty()) return 0;
  cleaned = EncodeUtf8(out);
  for (int i = 0; i < 10; ++i) {
    if (EqualNoCase(cleaned, kStandardKeywords[i])) return 1 << i;
  }
  return -1;
}

// Compares keywords without regard to case and returns the index of the first match, or -1.
int32_t cPNGwriter::FindCustom(const std::string& keyword) const {
  for (size_t i = 0; i < m_Custom.size(); ++i) {
    if (EqualNoCase(m_Custom[i].keyword, keyword)) return static_cast<int32_t>(i);
  }
  return -1;
}

// ---- the store -----------------------------------------------------------------

bool cPNGwriter::SetProperty(int32_t PropertyID, const std::any& PropertyValue, const std::string& Caption_Misc) {
  // Codes up to Comment are the text slots, and each is stored cleaned in slot SlotOf(code).
  if (!IsSingleCode(PropertyID) || !PropertyValue.has_value()) return false;
  if (PropertyID <= PngPropertyId::Comment) {
    std::string text;
    if (!ValueText(PropertyValue, text)) return false;
    // A text that fails cleaning is stored empty, but the property still counts as set, and its
    // chunk is written with an empty text.
    m_Slots[SlotOf(PropertyID)] = CleanText(text);
    m_Mask |= static_cast<uint32_t>(PropertyID);
    return true;
  }
  switch (PropertyID) {
    case PngPropertyId::CustomKeyword: {
      std::string keyword;
      const int32_t code = CleanKeyword(Caption_Misc, keyword);
      if (code == 0) return false;
      // A custom keyword that names a standard one is redirected. For example, "AUTHOR" gives code
      // 2 and fills slot 1.
      if (code > 0) return SetProperty(code, PropertyValue, Caption_Misc);
      std::string text;
      if (!ValueText(PropertyValue, text)) return false;
      text = CleanText(text);
      const int32_t found = FindCustom(keyword);
      if (found >= 0) {
        // Replacing an entry keeps its position but takes the new spelling of the keyword.
        m_Custom[static_cast<size_t>(found)] = {keyword, text};
      } else {
        m_Custom.push_back({keyword, text});
      }
      m_Mask |= static_cast<uint32_t>(PngPropertyId::CustomKeyword);
      return true;
    }
    case PngPropertyId::TimeStamp: {
      PngDate date;
      if (const auto* d = std::any_cast<PngDate>(&PropertyValue)) {
        if (!d->IsValid()) return false;
        date = *d;
      } else if (const auto* s = std::any_cast<std::string>(&PropertyValue)) {
        if (!PngDate::FromText(*s, date)) return false;
      } else if (const auto* c = std::any_cast<const char*>(&PropertyValue)) {
        if (*c == nullptr || !PngDate::FromText(*c, date)) return false;
      } else {
        return false;
      }
      // The date is kept as text. GetProperty and BuildDatastream parse it back with FromText.
      m_Slots[10] = date.ToText();
      m_Mask |= static_cast<uint32_t>(PngPropertyId::TimeStamp);
      return true;
    }
    case PngPropertyId::BackgroundColor: {
      int32_t v;
      if (!ValueInt(PropertyValue, v)) return false;
      // Only the low 24 bits are kept. BuildDatastream reads the low byte as red, the next as
      // green and the third as blue.
      m_Background = v & 0xFFFFFF;
      m_Mask |= static_cast<uint32_t>(PngPropertyId::BackgroundColor);
      return true;
    }
    case PngPropertyId::FilterChoice: {
      int32_t v;
      if (!ValueInt(PropertyValue, v)) return false;
      // Any integer is stored; BuildDatastream treats values outside 0..6 as 0.
      m_Filter = v;
      m_Mask |= static_cast<uint32_t>(PngPropertyId::FilterChoice);
      return true;
    }
    default:
      return false;
  }
}

bool cPNGwriter::RemoveProperty(int32_t PropertyID, const std::string& Caption_Misc) {
  // Removing a property that is not set gives false.
  if (!IsSingleCode(PropertyID) || (m_Mask & static_cast<uint32_t>(PropertyID)) == 0) return false;
  switch (PropertyID) {
    case PngPropertyId::CustomKeyword: {
      std::string keyword;
      const int32_t code = CleanKeyword(Caption_Misc, keyword);
      if (code == 0) return false;
      if (code > 0) return RemoveProperty(code, Caption_Misc);
      const int32_t found = FindCustom(keyword);
      if (found < 0) return false;
      // The last entry is moved into the gap, so the order of the remaining custom entries
      // changes. The mask bit is cleared only when no custom entry is left.
      m_Custom[static_cast<size_t>(found)] = std::move(m_Custom.back());
      m_Custom.pop_back();
      if (m_Custom.empty()) m_Mask &= ~static_cast<uint32_t>(PngPropertyId::CustomKeyword);
      return true;
    }
    case PngPropertyId::BackgroundColor:
      // m_Background keeps its value; only the mask bit is cleared.
      m_Mask &= ~static_cast<uint32_t>(PropertyID);
      return true;
    case PngPropertyId::FilterChoice:
      m_Filter = 0;
      m_Mask &= ~static_cast<uint32_t>(PropertyID);
      return true;
    case PngPropertyId::TimeStamp:
      m_Slots[10].clear();
      m_Mask &= ~static_cast<uint32_t>(PropertyID);
      return true;
    default:
      m_Slots[SlotOf(PropertyID)].clear();
      m_Mask &= ~static_cast<uint32_t>(PropertyID);
      return true;
  }
}

// An unset property gives its default: an empty text, a default PngDate, or -1 for the background.
// Any code not named here returns m_Filter.
std::any cPNGwriter::GetProperty(int32_t PropertyID, const std::string& Caption_Misc) const {
  if (!IsSingleCode(PropertyID)) return std::any();
  const bool set = (m_Mask & static_cast<uint32_t>(PropertyID)) != 0;
  if (PropertyID <= PngPropertyId::Comment) return set ? m_Slots[SlotOf(PropertyID)] : std::string();
  switch (PropertyID) {
    case PngPropertyId::CustomKeyword: {
      if (!set) return std::string();
      std::string keyword;
      const int32_t code = CleanKeyword(Caption_Misc, keyword);
      if (code == 0) return std::string();
      if (code > 0) return GetProperty(code, Caption_Misc);
      const int32_t found = FindCustom(keyword);
      return found < 0 ? std::string() : m_Custom[static_cast<size_t>(found)].text;
    }
    case PngPropertyId::TimeStamp: {
      PngDate d;
      // If the stored text fails to parse, the default PngDate is returned.
      if (set) PngDate::FromText(m_Slots[10], d);
      return d;
    }
    case PngPropertyId::BackgroundColor:
      return set ? m_Background : int32_t{-1};
    default:
      return m_Filter;
  }
}

// ---- writing ---------------------------------------------------------------------

bool cPNGwriter::BuildDatastream(const c32bppDIB& cHost, std::vector<uint8_t>& out) const {
  Zlib z;
  if (!LocateZlib(z)) return false;

  pngcolor::PngImage img;
  // A palette image is tried first, and true colour is built only when that attempt fails.
  if (!pngcolor::TryPaletteImage(cHost, cHost.Alpha(), img)) pngcolor::BuildTrueColorImage(cHost, cHost.Alpha(), img);
  const int32_t width = cHost.Width(), height = cHost.Height();
  if (img.ImageBytes.empty()) return false;

  // Filtering: PNG rows run from the top of the picture (the last stored row).
  int32_t choice = (m_Mask & PngPropertyId::FilterChoice) ? m_Filter : 0;
  if (choice < 0 || choice > 6) choice = 0;
  const int64_t n = img.RowBytes;
  const int bpp = img.BytesPerPixel;
  std::vector<uint8_t> filtered;
  std::vector<uint8_t> zeros;
  try {
    // Each row holds one filter-type byte followed by its n bytes. For example, 3 RGB pixels give
    // n=9 and 10 bytes per row.
    filtered.resize(static_cast<size_t>((n + 1) * height));
    zeros.assign(static_cast<size_t>(n), 0);
  } catch (...) {
    return false;
  }
  // The first row is filtered against a row of zeros.
  const uint8_t* prev = zeros.data();
  for (int32_t r = 0; r < height; ++r) {
    // PNG row r is stored row height-1-r. Stride, not n, steps between stored rows.
    const uint8_t* cur = img.ImageBytes.data() + static_cast<int64_t>(height - 1 - r) * img.Stride;
    int type;
    if (choice == 0) {
      type = (img.ColorType == 0 || img.ColorType == 3) ? 0 : 4;
    } else if (choice <= 5) {
      type = choice - 1;
    } else {
      type = AdaptiveFilter(cur, prev, n, bpp, r == 0);
    }
    uint8_t* dst = filtered.data() + static_cast<int64_t>(r) * (n + 1);
    dst[0] = static_cast<uint8_t>(type);
    FilterRow(type, cur, prev, n, bpp, dst + 1);
    prev = cur;
  }
  std::vector<uint8_t> idat;
  if (!Compress(z, filtered.data(), filtered.size(), idat)) return false;
  // Swapping with an empty vector frees the filtered rows before the chunks are built.
  std::vector<uint8_t>().swap(filtered);

  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  out.assign(kSignature, kSignature + 8);

  std::vector<uint8_t> data;
  PutBE32(data, static_cast<uint32_t>(width));
  PutBE32(data, static_cast<uint32_t>(height));
  // The bit depth is always 8. The next three bytes are compression method 0, filter method 0 and
  // no interlacing.
  data.push_back(8);
  data.push_back(img.ColorType);
  data.push_back(0);
  data.push_back(0);
  data.push_back(0);
  WriteChunk(out, "IHDR", data);

  // Writes keyword, NUL and text, both converted to Latin-1. The shared data buffer is reused for
  // each chunk.
  auto textChunk = [&](const std::string& keyword, const std::string& text) {
    data.clear();
    const std::string k = ToLatin1(keyword), t = ToLatin1(text);
    data.insert(data.end(), k.begin(), k.end());
    data.push_back(0);
    data.insert(data.end(), t.begin(), t.end());
    WriteChunk(out, "tEXt", data);
  };
  for (int slot = 0; slot < 2; ++slot) {
    if (m_Mask & (1u << slot)) textChunk(kStandardKeywords[slot], m_Slots[slot]);
  }

  std::vector<uint8_t> palette = img.Palette;
  bool writeBackground = (m_Mask & PngPropertyId::BackgroundColor) != 0;
  std::vector<uint8_t> background;
  const uint8_t bgRed = static_cast<uint8_t>(m_Background), bgGreen = static_cast<uint8_t>(m_Background >> 8),
                bgBlue = static_cast<uint8_t>(m_Background >> 16);
  if (writeBackground) {
    // An exact palette match is reused. Otherwise the colour is appended while fewer than 256
    // entries exist, and index equals the old count, which is the position of the new entry. A
    // full palette with no match leaves index at 256, so bKGD is dropped.
    if (img.ColorType == 3) {
      const size_t entries = palette.size() / 3;
      size_t index = entries;
      for (size_t i = 0; i < entries; ++i) {
        if (palette[i * 3] == bgRed && palette[i * 3 + 1] == bgGreen && palette[i * 3 + 2] == bgBlue) {
          index = i;
          break;
        }
      }
      if (index == entries && entries < 256) {
        palette.push_back(bgRed);
        palette.push_back(bgGreen);
        palette.push_back(bgBlue);
      }
      if (index < 256) {
        background.push_back(static_cast<uint8_t>(index));
      } else {
        writeBackground = false;
      }
    } else if (img.ColorType == 0) {
      // The red byte serves as the grey sample, written as a 16-bit big-endian value with a zero
      // high byte.
      background = {0, bgRed};
    } else {
      background = {0, bgRed, 0, bgGreen, 0, bgBlue};
    }
  }
  if (img.ColorType == 3) WriteChunk(out, "PLTE", palette);
  if (writeBackground) WriteChunk(out, "bKGD", background);
  // Key -1 means no transparency. A grey key is one sample, and an RGB key is stored red in its
  // low byte. For other colour types the AlphaList is written, except for type 6, which has its
  // own alpha channel.
  if (img.Key != -1) {
    if (img.ColorType == 0) {
      data = {0, static_cast<uint8_t>(img.Key)};
    } else if (img.ColorType == 2) {
      data = {0, static_cast<uint8_t>(img.Key), 0, static_cast<uint8_t>(img.Key >> 8), 0,
              static_cast<uint8_t>(img.Key >> 16)};
    } else {
      data = img.AlphaList;
    }
    if (img.ColorType != 6) WriteChunk(out, "tRNS", data);
  }
  WriteChunk(out, "IDAT", idat);
  std::vector<uint8_t>().swap(idat);

  if (m_Mask & PngPropertyId::TimeStamp) {
    PngDate d;
    // tIME is written only when the stored text parses. The year is split into its high and low
    // bytes.
    if (PngDate::FromText(m_Slots[10], d)) {
      data = {static_cast<uint8_t>(d.year >> 8), static_cast<uint8_t>(d.year), static_cast<uint8_t>(d.month),
              static_cast<uint8_t>(d.day),       static_cast<uint8_t>(d.hour), static_cast<uint8_t>(d.minute),
              static_cast<uint8_t>(d.second)};
      WriteChunk(out, "tIME", data);
    }
  }
  for (int slot = 2; slot < 10; ++slot) {
    if (m_Mask & (1u << slot)) textChunk(kStandardKeywords[slot], m_Slots[slot]);
  }
  if (m_Mask & PngPropertyId::CustomKeyword) {
    for (const CustomEntry& e : m_Custom) {
      const std::string t = ToLatin1(e.text);
      std::vector<uint8_t> packed;
      // When compression fails, the text is written as tEXt instead.
      if (t.size() > kZtxtThreshold &&
          Compress(z, reinterpret_cast<const uint8_t*>(t.data()), t.size(), packed)) {
        data.clear();
        const std::string k = ToLatin1(e.keyword);
        data.insert(data.end(), k.begin(), k.end());
        data.push_back(0);
        // This byte is the compression method, which is 0 for zlib.
        data.push_back(0);
        data.insert(data.end(), packed.begin(), packed.end());
        WriteChunk(out, "zTXt", data);
      } else {
        textChunk(e.keyword, e.text);
      }
    }
  }
  WriteChunk(out, "IEND", nullptr, 0);
  return true;
}

// An empty fileName means the bytes go to outStream. Otherwise the file is written and outStream
// is left untouched. A surface without a handle gives false, and outStream is cleared only in
// stream mode.
bool cPNGwriter::WritePNG(const c32bppDIB& cHost, const std::string& fileName, std::vector<uint8_t>& outStream) {
  if (cHost.Handle() == nullptr) {
    if (fileName.empty()) outStream.clear();
    return false;
  }
  std::vector<uint8_t> bytes;
  bool ok;
  try {
    ok = BuildDatastream(cHost, bytes);
  } catch (...) {
    // Any exception while building counts as a failure, so none leaves this call.
    ok = false;
  }
  if (fileName.empty()) {
    if (ok) {
      outStream.swap(bytes);
    } else {
      outStream.clear();
    }
    return ok;
  }
  if (!ok) return false;
  // A read-only file is not replaced; the old file stays whenever the new
  // one could not be written completely.
  return fileio::SaveFileBytes(fileName, bytes).ok();
}
