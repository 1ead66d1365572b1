/*
 * Keeps registered resource tables in a static list and looks a section and name up in them,
 * newest first, then in the build's table, stopping at the first match.
 */
#include "platform/base/resources.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace resources {

namespace {

std::vector<std::pair<const Resource*, size_t>>& Tables() {
  static std::vector<std::pair<const Resource*, size_t>> tables;
  return tables;
}

bool SameText(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII a-z are folded to upper case; every other byte, UTF-8 included, must match
    // exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  // Both texts must end together, so "CUSTOM" does not match "CUSTOMX".
  return a[i] == '\0' && i == b.size();
}

bool Search(const Resource* table, size_t count, const std::string& section, const std::string& name,
            const uint8_t*& data, size_t& size) {
  // The first matching entry wins. data and size are written only on a match, so they keep their
  // old values when Find returns false.
  for (size_t i = 0; i < count; ++i) {
    if (SameText(table[i].section, section) && SameText(table[i].name, name)) {
      data = table[i].data;
      size = table[i].size;
      return true;
    }
  }
  return false;
}

}  // namespace

bool Find(const std::string& section, const std::string& name, const uint8_t*& data, size_t& size) {
  const auto& tables = Tables();
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    if (Search(it->first, it->second, section, name, data, size)) return true;
  }
  size_t count = 0;
  const Resource* own = detail::ProgramTable(count);
  return Search(own, count, section, name, data, size);
}

void Register(const Resource* table, size_t count) {
  // A table registered twice is kept twice; Unregister drops every entry with that pointer.
  if (table != nullptr) Tables().emplace_back(table, count);
}

void Unregister(const Resource* table) {
  auto& tables = Tables();
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == table; }),
               tables.end());
}

}  // namespace resources
