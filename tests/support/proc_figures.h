// Figures of this process the system keeps: a field of /proc/self/status
// ("VmRSS:", "VmHWM:", in kB) or of /proc/self/io ("rchar:", in bytes).
// Header-only, so that the benchmarks, which link no test support, read them
// the same way.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace procfig {

// The value of `field` in `file` as the file gives it; -1 when it cannot be
// read.
inline long long Figure(const char* file, const char* field) {
  FILE* f = std::fopen(file, "r");
  if (f == nullptr) return -1;
  long long value = -1;
  char line[256];
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0) value = std::atoll(line + n);
  }
  std::fclose(f);
  return value;
}

}  // namespace procfig
