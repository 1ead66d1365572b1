#include "engine/source_cache.h"

#include <sys/stat.h>

namespace engine {

c32bppDIB* SourceCache::Get(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const Key key{path, static_cast<int64_t>(st.st_size),
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  if (key == key_ && (picture_ || failed_)) return failed_ ? nullptr : picture_.get();
  Clear();
  key_ = key;
  ++decodes_;
  auto picture = std::make_unique<c32bppDIB>();
  picture->SetHighQualityInterpolation(true);
  if (picture->LoadPicture_File(path, 0, 0, false, 32) && picture->Width() > 0 && picture->Height() > 0) {
    picture_ = std::move(picture);
  } else {
    failed_ = true;
  }
  return picture_.get();
}

void SourceCache::Clear() {
  picture_.reset();
  failed_ = false;
  key_ = Key{};
}

}  // namespace engine
