// Numeric conventions shared by the whole program.
//
// Every real-to-integer conversion rounds halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4) unless a routine explicitly truncates or floors;
// integer division truncates toward zero; storing into a narrower integer
// keeps the low bits; a conversion that cannot be represented (NaN, infinity,
// out of range) is an error the caller decides about, never undefined
// behaviour. "Single" values are IEEE single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vb {

// An error raised by a checked conversion or arithmetic step. `number` follows
// the classic run-time error numbers (6 overflow, 11 division by zero,
// 13 type mismatch) so that error boxes can show them.
class Error : public std::runtime_error {
 public:
  Error(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// Nearest integer value, halves to even, as a double (no range check).
inline double RoundHalfEven(double x) { return std::nearbyint(x); }

// Checked conversions: false when x is NaN, infinite or outside the target
// range after rounding halves to even.
bool TryToInt32(double x, int32_t& out);
bool TryToInt16(double x, int16_t& out);
bool TryToByte(double x, uint8_t& out);

// The same conversions raising vb::Error(6, "Overflow") on failure.
int32_t CLng(double x);
int16_t CInt(double x);
uint8_t CByte(double x);

// Conversions that never fail: NaN gives `fallback`, out-of-range values are
// clamped. Used where a routine defines its own saturation.
int32_t ToInt32Saturated(double x, int32_t fallback = 0);

// Round to single precision (the value a Single variable would hold).
inline float Sng(double x) { return static_cast<float>(x); }

// Integer division truncating toward zero (the "\" operator on integers).
// Division by zero raises vb::Error(11).
int64_t IDiv(int64_t a, int64_t b);
// The "\" operator on reals: both operands are first rounded half to even to
// 32-bit integers (raising on overflow), then divided with truncation.
int32_t IDivReal(double a, double b);

// Remainder with the sign of the dividend (the "Mod" operator on integers).
int64_t Mod(int64_t a, int64_t b);
// Mathematical remainder in [0, |b|), for table lookups with negative inputs.
int64_t PositiveMod(int64_t a, int64_t b);

// Stores into narrower integers keep the low bits.
inline uint8_t LowByte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFFu); }
inline int16_t LowInt16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}
inline int32_t LowInt32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}

// Clamp to 0..255.
inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Lenient number reading of a text: leading blanks (spaces, tabs) skipped, an
// optional sign, digits with at most one "." as decimal point; reading stops
// at the first character that cannot continue the number and whatever
// follows is ignored; 0 when nothing is readable.
double Val(std::string_view text);

// Strict whole-text conversion: the text (surrounding blanks allowed) must be
// a decimal number; false otherwise.
bool TryParseNumber(std::string_view text, double& out);

}  // namespace vb
