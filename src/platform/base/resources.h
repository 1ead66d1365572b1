// Program resources: files compiled into the program, found by a section
// (the resource type, "CUSTOM" for the program's own pictures) and a name
// (the resource id, "101" for example).
//
// Every file data/resources/<SECTION>/<NAME>[.<extension>] of the source tree
// is compiled in by the build (cmake/EmbedResources.cmake writes it as a byte
// array); the extension is not part of the name. Further tables can be added
// at run time (tests use this for tables they compile in themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace resources {

struct Resource {
  const char* section;
  const char* name;
  const uint8_t* data;
  size_t size;
};

// Looks a resource up; section and name are compared without regard to the
// case of ASCII letters. Tables added later are searched first, the program's
// own table last. False when there is no such resource.
bool Find(const std::string& section, const std::string& name, const uint8_t*& data, size_t& size);

// Adds a table of `count` resources (the memory stays the caller's and must
// outlive the registration) or removes it again.
void Register(const Resource* table, size_t count);
void Unregister(const Resource* table);

namespace detail {
// The program's own table, generated from data/resources by the build.
const Resource* ProgramTable(size_t& count);
}  // namespace detail

}  // namespace resources
