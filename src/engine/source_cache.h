// The decoded source picture, kept for the compositions that follow while
// the file stays the same (same path, size and modification time).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/c32bppDIB.h"

namespace engine {

class SourceCache {
 public:
  // The picture of `path` decoded through the surface's reader chain, from
  // the cache when the file has not changed; nullptr when it does not
  // decode. The surface stays valid until the next call or Clear().
  c32bppDIB* Get(const std::string& path);
  void Clear();
  // How many decodes the cache has made (tests see hits through it).
  uint64_t DecodeCount() const { return decodes_; }

 private:
  struct Key {
    std::string path;
    int64_t size = -1;
    int64_t mtimeNs = -1;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  std::unique_ptr<c32bppDIB> picture_;
  bool failed_ = false;
  uint64_t decodes_ = 0;
};

}  // namespace engine
