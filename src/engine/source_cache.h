// The decoded source picture, kept for the compositions that follow while
// the file stays the same (the same file, with the same size, modification
// and change time: a file rewritten in place with its old size and time put
// back is another picture all the same).
//
// The file is read once for each decode: its start first, then the rest,
// and the decoders take those bytes. A file larger than a picture file is
// read (MaxFileBytes) is refused from its size, before anything is read.
// The start tells the size the picture's header declares (a PNG's header, a
// GIF's first image, a BMP's information header, a JPEG's frame header;
// more of the file is read while the header lies further in, never beyond
// its end), as every read of a picture file reads it (imageio::ReadStart):
// a picture no memory may hold is refused then, with that size, as is a
// JPEG without a frame header where one must be, as damaged, and the rest
// is never read. A JPEG's own size comes from its header; one
// that is shown at half its size or less is decoded at a reduced scale
// (1/2, 1/4 or 1/8, never smaller than asked), which the later resampling
// cannot tell from the full picture. Other pictures, and JPEG files that
// decoder refuses (CMYK), go through the surface's reader chain, and their
// size comes from that decode. The bytes go once decoded; a later decode
// reads the file anew.
//
// A large decoded picture is not kept past the step that drew it when the
// composition's pictures are of about its size (LetGoIfLarge): such a
// composition already holds two pictures of that size, and one more kept
// for the next composition would add half again to its peak; the next
// composition decodes the file again. Drawn much smaller, it is kept. When
// the workspace shows the source, a copy of it reduced to the workspace's
// scale is kept in its place, for the workspace alone (GetView).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/base/fileio.h"
#include "platform/pictureio/imageio_probe.h"

namespace engine {

class SourceCache {
 public:
  // The picture's own size; false when it does not decode.
  bool Size(const std::string& path, int32_t& width, int32_t& height);
  // The picture's size as its header declares it, read from the start of
  // the file alone (a PNG's header, a GIF's first image, a BMP's
  // information header, a JPEG's frame header; a TGA's header; a TIFF's
  // first directory, the file read whole as its decode reads it), or its own
  // size once it is known; nothing is decoded. A file whose start refuses
  // it as damaged gives the size its header declares (a BMP whose rows
  // cannot fit the file, a PNG whose image data breaks at once). False when
  // the file is refused otherwise or declares no size so (an icon: Size
  // decodes those).
  bool DeclaredSize(const std::string& path, int64_t& width, int64_t& height);
  // After Size, DeclaredSize or Get failed: why (the file cannot be read,
  // is larger than a picture file is read, holds no picture a reader takes,
  // declares a picture that needs more memory than a picture may have, with
  // that size as the file declares it, or memory ran out now). What the
  // file says stays until the file changes; a failure of the system (too
  // many open files, an input/output error, no memory) is tried again at
  // the next call.
  fileio::IoResult Failure() const;
  // The picture of `path` decoded through the surface's reader chain as a
  // decode for `scale` gives it: a JPEG at the largest reduction 1/2, 1/4 or
  // 1/8 that keeps at least `scale` of its size in both directions (the
  // surface may be larger), any other picture whole. It comes from the cache
  // when the file has not changed and the kept picture is of that very
  // reduction (one decoded finer would resample to other pixels, so the
  // same settings would make another picture); nullptr when it does not decode, or when the
  // memory for a JPEG at that scale cannot be had (it stays usable: at a
  // smaller scale, or later). The surface stays valid until the next call
  // or Clear(). With `viewScale` above 0, a view of the source at that
  // scale (GetView) follows: when it needs a larger picture than `scale`
  // does, the file's bytes stay for its decode, so that the file is not
  // read again for it (until a decode takes them, or LetBytesGo).
  c32bppDIB* Get(const std::string& path, double scale = 1.0, double viewScale = 0);
  // The same for a view of the source that is only looked at (the
  // workspace's background): the kept reduced copy serves it too, when it
  // is large enough.
  c32bppDIB* GetView(const std::string& path, double scale);
  // Lets go of the file's bytes that Get kept for a view.
  void LetBytesGo();
  void Clear();
  // Lets the decoded picture go when it has more than KeepPixels pixels and
  // the picture it was drawn into has at least half as many
  // (`drawnPixels`); the file's size stays known. With `viewScale` above 0
  // (the workspace shows the source at that scale) and at most 1/2, a copy
  // reduced by averaging to the largest step 1/2, 1/4 or 1/8 that keeps at
  // least that scale takes its place when it has at most KeepPixels pixels.
  void LetGoIfLarge(int64_t drawnPixels, double viewScale = 0);
  // The largest decoded picture kept between compositions, in pixels (8 Mi:
  // 32 MiB of pixels).
  int64_t KeepPixels = int64_t{8} << 20;
  // The largest reduction a JPEG is decoded at (8; 1 decodes every JPEG
  // whole).
  int MaxReduction = 8;
  // The largest file that is read, in bytes (a file of this size is read;
  // a larger one is refused as too large).
  uint64_t MaxFileBytes = fileio::kMaxReadBytes;
  // How many decodes the cache has made (tests see hits through it).
  uint64_t DecodeCount() const { return decodes_; }
  // The reduction of the picture the last call gave (1 = full size).
  int Denominator() const { return given_; }
  // The pixels of the picture kept now (0: none).
  int64_t KeptPixels() const;

 private:
  // What the cache knows of the current file.
  enum class State {
    Unknown,   // nothing yet (what was read of its start may be held)
    Sized,     // its own size, and no picture held
    Decoded,   // its picture, decoded at 1/denominator_ of its size
    ViewCopy,  // a copy of its picture reduced for views, at 1/denominator_
    Refused,   // no picture until the file changes, for refusal_
  };
  struct Key {
    std::string path;
    fileio::FileStamp stamp;
    bool operator==(const Key&) const = default;
  };
  // Makes `key` current for `path` (dropping what belongs to another file,
  // refusing a file larger than MaxFileBytes); false when the path is no
  // regular file.
  bool Refresh(const std::string& path);
  // Refresh, and whether the file may give a picture: false, with the
  // failure noted, when it is no regular file or is refused.
  bool Usable(const std::string& path);
  // Reads the file on from what has been read, up to `upTo` bytes in all
  // (the whole file at most); a file found changed since Refresh becomes
  // the current one first. False, with the file refused (or the failure
  // noted when memory ran out), when it cannot be read.
  bool ReadTo(uint64_t upTo);
  fileio::IoResult ReadOn(uint64_t upTo);
  // Reads the file's start for the size its header declares: refuses a
  // picture no memory may hold, and sizes a JPEG from its header. False
  // when the file was refused or could not be read.
  bool SizeFromStart();
  // The size the file declares where the header probe, going by signatures
  // and the start alone, gives none: a TIFF's first directory (the file
  // read whole) or the TGA header the start read may be.
  bool DeclaredBeyondTheProbe(int64_t& width, int64_t& height);
  // Decodes the picture at 1/`wanted` (a JPEG) or at its own size, from the
  // bytes read and the rest of the file; keeps the bytes when a view wants
  // a larger picture (`viewWanted`, 0 for none). False when it gives no
  // picture (the file refused, or memory ran out now).
  bool Decode(int wanted, int viewWanted);
  // Why the file gives no picture: it is refused until it changes when the
  // file itself says so (its bytes or its kind); a failure of the system
  // (memory, open files, an input/output error, a permission) is tried
  // again at the next ask.
  void Fail(const fileio::IoResult& why);
  bool OverCap(int64_t size) const;
  // Returns `picture`, noting its reduction as the one last given.
  c32bppDIB* Given(c32bppDIB* picture, int denominator);

  Key key_;
  State state_ = State::Unknown;
  std::vector<uint8_t> bytes_;  // the start of the file, read once, until a decode takes it
  bool whole_ = false;          // bytes_ holds the whole file
  bool jpeg_ = false;           // sized from a JPEG header: decoded at a reduced scale
  int32_t ownWidth_ = 0, ownHeight_ = 0;  // from Sized on
  std::unique_ptr<c32bppDIB> picture_;   // Decoded, ViewCopy
  int denominator_ = 0;                  // of picture_; 0 = none
  // A view's own picture, decoded finer than the composition's picture
  // (Decoded) beside it, and its reduction; kept while the file stays.
  std::unique_ptr<c32bppDIB> view_;
  int viewDenominator_ = 0;
  int given_ = 0;  // the reduction of the picture the last call gave
  fileio::IoResult refusal_;             // Refused
  imageio::DeclaredSize damagedDeclared_;  // Refused as damaged by the start: what its header declares
  fileio::IoResult failure_;             // why the last Size or Get failed
  uint64_t decodes_ = 0;
};

}  // namespace engine
