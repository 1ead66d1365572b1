#include "engine/source_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>

#include "engine/jpeg_scaled.h"
#include "platform/base/fileio.h"
#include "platform/draw/gdi.h"
#include "platform/pictureio/imageio.h"

namespace engine {
namespace {

// How much of a file is read first for a JPEG's header; a header further in
// (behind long segments) is looked for in reads four times as long each.
constexpr size_t kHeadBytes = size_t{64} << 10;
// Files of this size or smaller are no pictures the surface's readers take
// (as for a surface loaded from its file).
constexpr size_t kMinPictureBytes = 57;

// The largest reduction that keeps at least `scale` of the size.
int DenominatorFor(double scale) {
  if (scale <= 0.125) return 8;
  if (scale <= 0.25) return 4;
  if (scale <= 0.5) return 2;
  return 1;
}

// A reduction's side: the full side divided, rounded up (as a JPEG's
// reduced decode gives it).
int32_t ReducedSide(int32_t side, int denominator) { return (side + denominator - 1) / denominator; }

}  // namespace

bool SourceCache::Refresh(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    failure_ = path.empty() ? fileio::IoResult::Because(fileio::Reason::NoFileName) : fileio::IoResult::FromErrno(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failure_ = fileio::IoResult::Because(S_ISDIR(st.st_mode) ? fileio::Reason::IsFolder : fileio::Reason::NotRegularFile);
    return false;
  }
  const Key key{path, fileio::StampOf(st)};
  if (key == key_) return true;
  Clear();
  key_ = key;
  return true;
}

fileio::IoResult SourceCache::ReadOn(size_t upTo) {
  using fileio::IoResult;
  using fileio::Reason;
  if (whole_ || bytes_.size() >= upTo) return {};
  int fd = -1;
  if (const IoResult opened = fileio::OpenForReading(key_.path, fd); !opened) return opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return IoResult::FromErrno(errno);
  // The file opened is another than the one looked at (replaced or written
  // since): what was read and decoded of the old one goes.
  const Key opened{key_.path, fileio::StampOf(st)};
  if (!(opened == key_)) {
    Clear();
    key_ = opened;
  }
  if (opened.stamp.size < 0) return IoResult::Because(Reason::IoError);
  const uint64_t size = static_cast<uint64_t>(opened.stamp.size);
  // No more of a file than a picture file may have is held in memory.
  if (std::min<uint64_t>(upTo, size) > fileio::kMaxReadBytes) return IoResult::Because(Reason::TooLarge);
  const size_t target = static_cast<size_t>(std::min<uint64_t>(upTo, size));
  size_t done = bytes_.size();
  try {
    bytes_.resize(target);
  } catch (const std::bad_alloc&) {
    bytes_.resize(done);
    return IoResult::Because(Reason::OutOfMemory);
  }
  while (done < target) {
    const ssize_t n = ::pread(fd, bytes_.data() + done, target - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      bytes_.resize(done);
      return IoResult::FromErrno(error);
    }
    if (n == 0) {  // the file shrank meanwhile: what there is, is all of it
      bytes_.resize(done);
      whole_ = true;
      return {};
    }
    done += static_cast<size_t>(n);
  }
  whole_ = target == size;
  return {};
}

void SourceCache::DropBytes() {
  std::vector<uint8_t>().swap(bytes_);
  whole_ = false;
}

bool SourceCache::Size(const std::string& path, int32_t& width, int32_t& height) {
  if (!Refresh(path) || failed_) return false;
  if (!sized_) {
    // A JPEG's size is in its header: the start of the file holds it unless
    // long segments come first, and then more is read, never twice.
    for (uint64_t upTo = kHeadBytes;; upTo *= 4) {
      if (const fileio::IoResult read = ReadOn(static_cast<size_t>(std::min<uint64_t>(upTo, fileio::kMaxReadBytes)));
          !read) {
        Fail(read);
        DropBytes();
        return false;
      }
      if (imageio::Sniff(bytes_.data(), bytes_.size()) != imageio::Format::Jpeg) break;
      if (imageio::JpegHeaderSize(bytes_.data(), bytes_.size(), ownWidth_, ownHeight_)) {
        sized_ = isJpeg_ = true;
        break;
      }
      if (whole_) break;
    }
    // Any other picture is sized by its decode, which takes what was read.
    if (!sized_ && Get(path, 1.0) == nullptr) return false;
  }
  width = ownWidth_;
  height = ownHeight_;
  return true;
}

c32bppDIB* SourceCache::Get(const std::string& path, double scale) {
  if (!Refresh(path) || failed_) return nullptr;
  const int wanted = DenominatorFor(scale);
  if (picture_ && !averaged_ && denominator_ <= wanted) return picture_.get();
  ++decodes_;
  // The rest of the file, after what was read for its size.
  if (const fileio::IoResult read = ReadOn(std::numeric_limits<size_t>::max()); !read) {
    Fail(read);
    DropBytes();
    picture_.reset();
    denominator_ = 0;
    return nullptr;
  }
  auto picture = std::make_unique<c32bppDIB>();
  picture->SetHighQualityInterpolation(true);
  bool ok = false;
  int denominator = 0;
  // A JPEG is decoded straight into the surface, at its own size too: the
  // same pixels the reader chain would give, without a second copy of them.
  if (isJpeg_ || !sized_) {
    int32_t w = 0, h = 0;
    if (imageio::JpegHeaderSize(bytes_.data(), bytes_.size(), w, h)) {
      ownWidth_ = w;
      ownHeight_ = h;
      isJpeg_ = sized_ = true;
      bool outOfMemory = false;
      if (DecodeJpegScaled(bytes_.data(), bytes_.size(), wanted, *picture, &outOfMemory)) {
        denominator = wanted;
        ok = true;
      } else if (outOfMemory) {
        // The picture is there, only not at this scale now: the file stays
        // good for a smaller one, or for this one once memory is free.
        Fail(fileio::IoResult::Because(fileio::Reason::OutOfMemory));
        DropBytes();
        return nullptr;
      }
    }
  }
  if (!ok && bytes_.size() >= kMinPictureBytes && picture->LoadPicture_Stream(bytes_, 0, 0, 0, 0, false, 32) &&
      picture->Width() > 0 && picture->Height() > 0) {
    // A JPEG whose header promised another size keeps what the reader chain
    // gives: that is the picture there is.
    ownWidth_ = picture->Width();
    ownHeight_ = picture->Height();
    denominator = 1;
    ok = sized_ = true;
  }
  // The decode has taken the bytes; a later one reads the file anew.
  DropBytes();
  if (!ok) {
    tooLargeWidth_ = picture->TooLargeWidth();
    tooLargeHeight_ = picture->TooLargeHeight();
    Fail(fileio::IoResult::Because(tooLargeWidth_ > 0 && tooLargeHeight_ > 0 ? fileio::Reason::TooLarge
                                                                             : fileio::Reason::NotAPicture));
    picture_.reset();
    denominator_ = 0;
    return nullptr;
  }
  picture_ = std::move(picture);
  denominator_ = denominator;
  averaged_ = false;
  return picture_.get();
}

void SourceCache::Fail(const fileio::IoResult& why) {
  failure_ = why;
  // Memory that ran out may be had later: only what the file itself is
  // keeps it refused until it changes.
  failed_ = why.reason != fileio::Reason::OutOfMemory;
}

fileio::IoResult SourceCache::Failure() const {
  return failure_ ? fileio::IoResult::Because(fileio::Reason::NotAPicture) : failure_;
}

bool SourceCache::TooLarge(int64_t& width, int64_t& height) const {
  if (failure_.reason != fileio::Reason::TooLarge || tooLargeWidth_ <= 0 || tooLargeHeight_ <= 0) return false;
  width = tooLargeWidth_;
  height = tooLargeHeight_;
  return true;
}

c32bppDIB* SourceCache::GetView(const std::string& path, double scale) {
  if (!Refresh(path) || failed_) return nullptr;
  if (picture_ && averaged_ && denominator_ <= DenominatorFor(scale)) return picture_.get();
  return Get(path, scale);
}

int64_t SourceCache::KeptPixels() const {
  return picture_ ? int64_t{picture_->Width()} * picture_->Height() : 0;
}

void SourceCache::LetGoIfLarge(int64_t drawnPixels, double viewScale) {
  if (!picture_ || averaged_) return;
  const int64_t pixels = KeptPixels();
  if (pixels <= KeepPixels || drawnPixels < pixels / 2) return;
  std::unique_ptr<c32bppDIB> copy;
  const int step = viewScale > 0 ? DenominatorFor(viewScale) : 1;
  if (step > 1 && denominator_ < step) {
    // The workspace's copy: the picture averaged down to the step, made from
    // the picture there is (a JPEG already reduced counts its own step).
    const int by = step / denominator_;
    const int32_t w = ReducedSide(picture_->Width(), by), h = ReducedSide(picture_->Height(), by);
    copy = std::make_unique<c32bppDIB>();
    copy->SetHighQualityInterpolation(true);
    if (int64_t{w} * h > KeepPixels || !copy->InitializeDIB(w, h) ||
        !gdi::AverageInto(picture_->View(), copy->Handle())) {
      copy.reset();
    } else {
      copy->SetAlpha(picture_->Alpha());
      copy->SetImageType(picture_->ImageType());
    }
  }
  picture_ = std::move(copy);
  denominator_ = picture_ ? step : 0;
  averaged_ = picture_ != nullptr;
}

void SourceCache::Clear() {
  picture_.reset();
  denominator_ = 0;
  averaged_ = false;
  DropBytes();
  ownWidth_ = ownHeight_ = 0;
  sized_ = isJpeg_ = failed_ = false;
  failure_ = {};
  tooLargeWidth_ = tooLargeHeight_ = 0;
  key_ = Key{};
}

}  // namespace engine
