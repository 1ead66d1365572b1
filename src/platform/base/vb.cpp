/*
 * Implements the checked and saturating real-to-integer conversions, integer division and
 * remainder, and two text-to-number readers. CLng, CInt and CByte wrap the Try forms and throw
 * vb::Error 6 on failure; IDivReal chains CLng and IDiv.
 */
#include "platform/base/vb.h"

#include <cstdlib>
#include <limits>

namespace vb {

namespace {

template <typename T>
bool TryToIntegral(double x, T& out) {
  if (!std::isfinite(x)) return false;
  // Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2, 3.5 gives 4.
  const double r = std::nearbyint(x);
  // The range test uses the rounded value, so 255.4 fits a byte and 255.5, rounded to 256, does
  // not.
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(r);
  return true;
}

[[noreturn]] void Overflow() { throw Error(6, "Overflow"); }

}  // namespace

bool TryToInt32(double x, int32_t& out) { return TryToIntegral(x, out); }
bool TryToInt16(double x, int16_t& out) { return TryToIntegral(x, out); }
bool TryToByte(double x, uint8_t& out) { return TryToIntegral(x, out); }

int32_t CLng(double x) {
  int32_t v;
  if (!TryToInt32(x, v)) Overflow();
  return v;
}

int16_t CInt(double x) {
  int16_t v;
  if (!TryToInt16(x, v)) Overflow();
  return v;
}

uint8_t CByte(double x) {
  uint8_t v;
  if (!TryToByte(x, v)) Overflow();
  return v;
}

int32_t ToInt32Saturated(double x, int32_t fallback) {
  if (std::isnan(x)) return fallback;
  const double r = std::nearbyint(x);
  // The <= and >= tests also catch infinities, which land on the nearest limit.
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

int64_t IDiv(int64_t a, int64_t b) {
  if (b == 0) throw Error(11, "Division by zero");
  // Handling -1 separately keeps INT64_MIN / -1 from being evaluated; INT64_MIN is returned
  // unchanged.
  if (b == -1) return a == std::numeric_limits<int64_t>::min() ? a : -a;
  return a / b;  // C++ division truncates toward zero
}

int32_t IDivReal(double a, double b) {
  const int32_t ia = CLng(a);
  const int32_t ib = CLng(b);
  const int64_t q = IDiv(ia, ib);
  // Quotients of two int32 values lie in [-2^31, 2^31], so only INT32_MIN divided by -1, giving
  // 2^31, reaches this check.
  if (q > std::numeric_limits<int32_t>::max()) Overflow();
  return static_cast<int32_t>(q);
}

int64_t Mod(int64_t a, int64_t b) {
  if (b == 0) throw Error(11, "Division by zero");
  // Every remainder by -1 is 0, and returning early keeps INT64_MIN % -1 from being evaluated.
  if (b == -1) return 0;
  return a % b;  // sign of the dividend
}

int64_t PositiveMod(int64_t a, int64_t b) {
  const int64_t m = Mod(a, b);
  const int64_t ab = b < 0 ? -b : b;
  // Example: a = -7, b = 3. Mod gives -1, and adding 3 gives 2.
  return m < 0 ? m + ab : m;
}

double Val(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string buf;
  if (i < n && (text[i] == '+' || text[i] == '-')) buf.push_back(text[i++]);
  bool digits = false;
  bool point = false;
  // Exponents are not read: "1e3" gives 1. Example: "  -12.5.3x" stops at the second point and
  // gives -12.5.
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      buf.push_back(c);
      digits = true;
    } else if (c == '.' && !point) {
      buf.push_back(c);
      point = true;
    } else {
      break;
    }
  }
  // A sign or point alone, such as "-" or ".", reads as 0.
  if (!digits) return 0.0;
  return std::strtod(buf.c_str(), nullptr);
}

bool TryParseNumber(std::string_view text, double& out) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  const std::string s(text.substr(b, e - b));
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Any trailing character strtod left unconsumed, as in "12abc", rejects the text.
  if (end != s.c_str() + s.size()) return false;
  // strtod also accepts "inf", "nan" and hexadecimal forms; only decimal
  // numbers count here.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  }
  out = v;
  return true;
}

}  // namespace vb
