// Names made of a prefix and a number, for tests that make many of them.
#pragma once

#include <string>

namespace testutil {

// `prefix` followed by the decimal number ("k" and 7 give "k7"). Written
// out, "k" + std::to_string(7) draws a false -Wrestrict from GCC 12 at -O3
// (GCC bug 105651).
inline std::string Numbered(std::string prefix, long long n) {
  prefix += std::to_string(n);
  return prefix;
}

}  // namespace testutil
