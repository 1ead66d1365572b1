#include "engine/source_cache.h"

#include <sys/stat.h>

#include <vector>

#include "engine/jpeg_scaled.h"
#include "platform/base/fileio.h"
#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

// How much of a file is read first for a JPEG's header.
constexpr size_t kHeadBytes = size_t{64} << 10;

// The largest reduction that keeps at least `scale` of the size.
int DenominatorFor(double scale) {
  if (scale <= 0.125) return 8;
  if (scale <= 0.25) return 4;
  if (scale <= 0.5) return 2;
  return 1;
}

}  // namespace

bool SourceCache::Refresh(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const Key key{path, static_cast<int64_t>(st.st_size),
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  if (key == key_) return true;
  Clear();
  key_ = key;
  return true;
}

bool SourceCache::Size(const std::string& path, int32_t& width, int32_t& height) {
  if (!Refresh(path) || failed_) return false;
  if (!sized_) {
    // A JPEG's size is in its header: the start of the file holds it unless
    // long segments come first, and then the whole file is read.
    std::vector<uint8_t> head;
    bool whole = false;
    const auto header = [&] { return imageio::JpegHeaderSize(head.data(), head.size(), ownWidth_, ownHeight_); };
    if (fileio::ReadFileStart(path, kHeadBytes, head, whole) &&
        (header() || (!whole && fileio::ReadWholeFile(path, head) && header()))) {
      sized_ = true;
      isJpeg_ = true;
    } else if (Get(path, 1.0) == nullptr) {
      return false;
    }
  }
  width = ownWidth_;
  height = ownHeight_;
  return true;
}

c32bppDIB* SourceCache::Get(const std::string& path, double scale) {
  if (!Refresh(path) || failed_) return nullptr;
  const int wanted = DenominatorFor(scale);
  if (picture_ && denominator_ <= wanted) return picture_.get();
  ++decodes_;
  auto picture = std::make_unique<c32bppDIB>();
  picture->SetHighQualityInterpolation(true);
  bool ok = false;
  // A JPEG is decoded straight into the surface, at its own size too: the
  // same pixels the reader chain would give, without a second copy of them.
  if (isJpeg_ || !sized_) {
    std::vector<uint8_t> bytes;
    int32_t w = 0, h = 0;
    if (fileio::ReadWholeFile(path, bytes) && imageio::JpegHeaderSize(bytes.data(), bytes.size(), w, h)) {
      ownWidth_ = w;
      ownHeight_ = h;
      isJpeg_ = sized_ = true;
      bool outOfMemory = false;
      if (DecodeJpegScaled(bytes.data(), bytes.size(), wanted, *picture, &outOfMemory)) {
        denominator_ = wanted;
        ok = true;
      } else if (outOfMemory) {
        // The picture is there, only not at this scale now: the file stays
        // good for a smaller one, or for this one once memory is free.
        return nullptr;
      }
    }
  }
  if (!ok && picture->LoadPicture_File(path, 0, 0, false, 32) && picture->Width() > 0 && picture->Height() > 0) {
    // A JPEG whose header promised another size keeps what the reader chain
    // gives: that is the picture there is.
    ownWidth_ = picture->Width();
    ownHeight_ = picture->Height();
    denominator_ = 1;
    ok = sized_ = true;
  }
  if (!ok) {
    failed_ = true;
    tooLargeWidth_ = picture->TooLargeWidth();
    tooLargeHeight_ = picture->TooLargeHeight();
    picture_.reset();
    return nullptr;
  }
  picture_ = std::move(picture);
  return picture_.get();
}

bool SourceCache::TooLarge(int64_t& width, int64_t& height) const {
  if (!failed_ || tooLargeWidth_ <= 0 || tooLargeHeight_ <= 0) return false;
  width = tooLargeWidth_;
  height = tooLargeHeight_;
  return true;
}

void SourceCache::LetGoIfLarge(int64_t drawnPixels) {
  if (!picture_) return;
  const int64_t pixels = int64_t{picture_->Width()} * picture_->Height();
  if (pixels <= KeepPixels || drawnPixels < pixels / 2) return;
  picture_.reset();
  denominator_ = 0;
}

void SourceCache::Clear() {
  picture_.reset();
  denominator_ = 0;
  ownWidth_ = ownHeight_ = 0;
  sized_ = isJpeg_ = failed_ = false;
  tooLargeWidth_ = tooLargeHeight_ = 0;
  key_ = Key{};
}

}  // namespace engine
