#include "engine/source_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "codecs/cTGAparser.h"
#include "engine/jpeg_scaled.h"
#include "platform/base/fileio.h"
#include "platform/base/picture_admission.h"
#include "platform/draw/gdi.h"
#include "platform/pictureio/imageio.h"
#include "platform/pictureio/imageio_probe.h"
#include "platform/pictureio/imageio_tiff.h"

namespace engine {
namespace {

// Files smaller than this are no pictures the surface's readers take (as for
// a surface loaded from its file).
constexpr size_t kMinPictureBytes = 57;

// The largest reduction that keeps at least `scale` of the size.
int DenominatorFor(double scale) {
  if (scale <= 0.125) return 8;
  if (scale <= 0.25) return 4;
  if (scale <= 0.5) return 2;
  return 1;
}

// Whether a failure is what the file itself says, by its bytes or its
// kind, which stays so while the file stays the same: no picture a reader
// takes (or a damaged one), a picture too large, a file too large, a folder
// or another kind of entry than a file.
bool TheFileSaysSo(const fileio::IoResult& why) {
  // A picture that memory could not hold just then is no word of its file.
  if (admission::MemoryRanOut(why)) return false;
  switch (why.reason) {
    case fileio::Reason::NotAPicture:
    case fileio::Reason::PictureTooLarge:
    case fileio::Reason::TooLarge:
    case fileio::Reason::IsFolder:
    case fileio::Reason::NotRegularFile: return true;
    default: return false;
  }
}

// A reduction's side: the full side divided, rounded up (as a JPEG's
// reduced decode gives it).
int32_t ReducedSide(int32_t side, int denominator) { return (side + denominator - 1) / denominator; }

}  // namespace

bool SourceCache::OverCap(int64_t size) const { return size >= 0 && static_cast<uint64_t>(size) > MaxFileBytes; }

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
  // No more of a file than a picture file may have is held in memory: a
  // larger one is refused from its size alone.
  if (OverCap(key_.stamp.size)) Fail(fileio::IoResult::Because(fileio::Reason::TooLarge));
  return true;
}

fileio::IoResult SourceCache::ReadOn(uint64_t upTo) {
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
  if (OverCap(opened.stamp.size)) return IoResult::Because(Reason::TooLarge);
  const uint64_t size = static_cast<uint64_t>(opened.stamp.size);
  const uint64_t target = std::min(upTo, size);
  if (const IoResult read = fileio::ReadMore(key_.path, fd, target, bytes_); !read) return read;
  // What there is, is all of it when the file shrank meanwhile.
  whole_ = bytes_.size() < target || target == size;
  return {};
}

bool SourceCache::ReadTo(uint64_t upTo) {
  const fileio::IoResult read = ReadOn(upTo);
  if (read) return true;
  Fail(read);
  LetBytesGo();
  return false;
}

bool SourceCache::SizeFromStart() {
  // The start, as far as the header needs: one that refuses the picture
  // (damaged, or too large with the size its header declares) spares the
  // rest, as for every read of a picture file.
  const fileio::IoResult start = imageio::ReadStart(bytes_, static_cast<uint64_t>(key_.stamp.size),
                                                    [this](uint64_t upTo) { return ReadOn(upTo); });
  if (!start) {
    Fail(start);
    LetBytesGo();
    return false;
  }
  // A start that no reader takes, or whose header the rest of the file
  // cannot fill, refuses the file as its decode would, unread further.
  if (!whole_) {
    const fileio::IoResult refused =
        c32bppDIB::FileStartRefusal(bytes_.data(), bytes_.size(), static_cast<uint64_t>(key_.stamp.size));
    if (!refused) {
      // A damaged file's header still declares its size: a mask that
      // declares more than an output takes is told so from it.
      if (refused.reason == fileio::Reason::NotAPicture) {
        damagedDeclared_ = imageio::ProbeHeader(bytes_.data(), bytes_.size()).declared;
      }
      Fail(refused);
      return false;
    }
  }
  int32_t w = 0, h = 0;
  if (imageio::JpegHeaderSize(bytes_.data(), bytes_.size(), w, h)) {
    ownWidth_ = w;
    ownHeight_ = h;
    jpeg_ = true;
    state_ = State::Sized;
  }
  return true;
}

bool SourceCache::Usable(const std::string& path) {
  failure_ = {};
  if (!Refresh(path)) return false;
  if (state_ != State::Refused) return true;
  failure_ = refusal_;
  return false;
}

bool SourceCache::Size(const std::string& path, int32_t& width, int32_t& height) {
  if (!Usable(path)) return false;
  if (state_ == State::Unknown) {
    if (!SizeFromStart()) return false;
    // Any other picture is sized by its decode, which takes what was read.
    if (state_ == State::Unknown && !Decode(1, 0)) return false;
  }
  width = ownWidth_;
  height = ownHeight_;
  return true;
}

bool SourceCache::DeclaredSize(const std::string& path, int64_t& width, int64_t& height) {
  // A file its start refused as damaged: the size its header declares.
  const auto damaged = [&] {
    if (damagedDeclared_.empty()) return false;
    width = damagedDeclared_.width;
    height = damagedDeclared_.height;
    return true;
  };
  // As Usable, but a file refused before (still the one asked about) gives
  // its declared size; one that cannot be read now is told why alone.
  failure_ = {};
  if (!Refresh(path)) return false;
  if (state_ == State::Refused) {
    failure_ = refusal_;
    return damaged();
  }
  if (state_ == State::Unknown && !SizeFromStart()) return damaged();
  if (state_ != State::Unknown) {
    width = ownWidth_;
    height = ownHeight_;
    return true;
  }
  imageio::DeclaredSize declared = imageio::ProbeHeader(bytes_.data(), bytes_.size()).declared;
  if (declared.empty()) return DeclaredBeyondTheProbe(width, height);
  width = declared.width;
  height = declared.height;
  return true;
}

bool SourceCache::DeclaredBeyondTheProbe(int64_t& width, int64_t& height) {
  const imageio::Format format = imageio::Sniff(bytes_.data(), bytes_.size());
  // A TIFF is read whole, as its decode reads it (its first directory may
  // lie anywhere in it), and sized from that directory.
  if (format == imageio::Format::Tiff) {
    if (!ReadTo(std::numeric_limits<uint64_t>::max())) return false;
    const imageio::DeclaredSize declared = imageio::TiffDeclaredSize(bytes_.data(), bytes_.size());
    if (declared.empty()) return false;
    width = declared.width;
    height = declared.height;
    return true;
  }
  // A TGA has no signature: data of none, or a "BM" start that is no BMP
  // header (a TGA's identification may start so), may start with its
  // header, which the TGA reader, last in the reader order, reads.
  if (format != imageio::Format::Unknown && format != imageio::Format::Bmp) return false;
  return cTGAparser::DeclaredSize(bytes_, static_cast<uint64_t>(key_.stamp.size), width, height);
}

c32bppDIB* SourceCache::Get(const std::string& path, double scale, double viewScale) {
  if (!Usable(path)) return nullptr;
  const int wanted = std::min(DenominatorFor(scale), MaxReduction);
  // A composition takes the picture at exactly the scale a decode for it
  // would give (a JPEG at its reduction, anything else whole): one decoded
  // finer for another composition or for a view would resample to other
  // pixels, and the same settings would make another picture.
  if (state_ == State::Decoded && denominator_ == (jpeg_ ? wanted : 1)) return Given(picture_.get(), denominator_);
  if (state_ == State::Unknown && !SizeFromStart()) return nullptr;
  if (!Decode(wanted, viewScale > 0 ? DenominatorFor(viewScale) : 0)) return nullptr;
  return Given(picture_.get(), denominator_);
}

c32bppDIB* SourceCache::Given(c32bppDIB* picture, int denominator) {
  given_ = denominator;
  return picture;
}

bool SourceCache::Decode(int wanted, int viewWanted) {
  ++decodes_;
  // The rest of the file, after what was read for its size.
  if (!ReadTo(std::numeric_limits<uint64_t>::max())) return false;
  auto picture = std::make_unique<c32bppDIB>();
  picture->SetHighQualityInterpolation(true);
  int denominator = 0;
  // A JPEG is decoded straight into the surface, at its own size too: the
  // same pixels the reader chain would give, without a second copy of them.
  // (A file found changed while it was read is sized anew here.)
  if (jpeg_ || state_ == State::Unknown) {
    int32_t w = 0, h = 0;
    if (imageio::JpegHeaderSize(bytes_.data(), bytes_.size(), w, h)) {
      ownWidth_ = w;
      ownHeight_ = h;
      jpeg_ = true;
      if (state_ == State::Unknown) state_ = State::Sized;
      bool outOfMemory = false;
      if (DecodeJpegScaled(bytes_.data(), bytes_.size(), wanted, *picture, &outOfMemory)) {
        denominator = wanted;
      } else if (outOfMemory) {
        // The picture is there, only not at this scale now: the file stays
        // good for a smaller one, or for this one once memory is free.
        Fail(fileio::IoResult::Because(fileio::Reason::OutOfMemory));
        LetBytesGo();
        return false;
      }
    }
  }
  if (denominator == 0 && bytes_.size() >= kMinPictureBytes &&
      picture->LoadPicture_Stream(bytes_, 0, 0, 0, 0, false, 32) && picture->Width() > 0 && picture->Height() > 0) {
    // A JPEG whose header promised another size keeps what the reader chain
    // gives: that is the picture there is.
    ownWidth_ = picture->Width();
    ownHeight_ = picture->Height();
    denominator = 1;
    // The reduced decode does not take it (CMYK): its picture is the whole
    // one the reader chain gives, at every scale.
    jpeg_ = false;
  }
  if (denominator == 0) {
    // Why the readers gave no picture: damaged, or too large with the size
    // its file declares, or memory that ran out now (whose bytes go too: a
    // later ask reads the file anew).
    Fail(picture->LoadFailure());
    LetBytesGo();
    return false;
  }
  // The decode has taken the bytes, unless a view that follows wants a
  // larger picture of them; a later decode reads the file anew.
  if (viewWanted <= 0 || viewWanted >= denominator) LetBytesGo();
  picture_ = std::move(picture);
  denominator_ = denominator;
  state_ = State::Decoded;
  return true;
}

void SourceCache::Fail(const fileio::IoResult& why) {
  failure_ = why;
  // Only what the file itself is keeps it refused until it changes; a
  // failure of the system (memory, open files, an input/output error, a
  // permission) may be gone by the next ask, which reads the file again.
  if (!TheFileSaysSo(why)) return;
  state_ = State::Refused;
  refusal_ = why;
  picture_.reset();
  denominator_ = 0;
  LetBytesGo();
}

fileio::IoResult SourceCache::Failure() const {
  return failure_ ? fileio::IoResult::Because(fileio::Reason::NotAPicture) : failure_;
}

c32bppDIB* SourceCache::GetView(const std::string& path, double scale) {
  if (!Usable(path)) return nullptr;
  const int wanted = std::min(DenominatorFor(scale), MaxReduction);
  // A view is only looked at: any picture as large as it needs serves it.
  if ((state_ == State::ViewCopy || state_ == State::Decoded) && denominator_ <= wanted) {
    return Given(picture_.get(), denominator_);
  }
  if (view_ && viewDenominator_ <= wanted) return Given(view_.get(), viewDenominator_);
  if (state_ != State::Decoded) return Get(path, scale);
  // The composition's picture is smaller than the view needs: the view gets
  // a picture of its own beside it (from the bytes the composition kept for
  // it), so that the next composition still finds its own.
  std::unique_ptr<c32bppDIB> composed = std::move(picture_);
  const int composedDenominator = denominator_;
  const Key key = key_;
  const bool decoded = Decode(wanted, 0);
  if (!(key_ == key) || state_ == State::Refused) return decoded ? Given(picture_.get(), denominator_) : nullptr;
  if (decoded) {
    view_ = std::move(picture_);
    viewDenominator_ = denominator_;
  }
  picture_ = std::move(composed);
  denominator_ = composedDenominator;
  state_ = State::Decoded;
  return decoded ? Given(view_.get(), viewDenominator_) : nullptr;
}

int64_t SourceCache::KeptPixels() const {
  return picture_ ? int64_t{picture_->Width()} * picture_->Height() : 0;
}

void SourceCache::LetGoIfLarge(int64_t drawnPixels, double viewScale) {
  if (state_ != State::Decoded) return;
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
  state_ = picture_ ? State::ViewCopy : State::Sized;
}

void SourceCache::LetBytesGo() {
  std::vector<uint8_t>().swap(bytes_);
  whole_ = false;
}

void SourceCache::Clear() {
  state_ = State::Unknown;
  LetBytesGo();
  jpeg_ = false;
  ownWidth_ = ownHeight_ = 0;
  picture_.reset();
  denominator_ = 0;
  view_.reset();
  viewDenominator_ = 0;
  given_ = 0;
  refusal_ = {};
  failure_ = {};
  damagedDeclared_ = {};
  key_ = Key{};
}

}  // namespace engine
