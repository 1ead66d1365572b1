// The size a picture file declares near its start, read from its header
// without decoding anything: a PNG's header chunk, the first image
// descriptor of a GIF, a BMP's information header and a JPEG's frame header.
// A file whose header promises a picture no memory may hold can so be told
// from its first bytes, before the rest of it is read.
//
// The probe follows each format's structure the way the picture readers
// walk it, and gives a size only where the header is whole and well formed
// as they take it (a PNG header with its check sum, a BMP header with a
// depth and compression the readers know, a JPEG frame of a kind the
// decoder reads): a header the readers would refuse as damaged gives no
// size here, and is left to them. Where the header lies beyond the bytes
// given, it says how many it needs; where the bytes given show the file
// damaged before its header, it says so. Every read of a picture file reads
// its start by the probe (ReadStart), and stops there when the start
// refuses the file. Each format's walk lies beside its decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pictureio/imageio.h"

namespace imageio {

// A size as a file declares it. The sides are 64-bit: a header may declare
// sides no picture can have.
struct DeclaredSize {
  int64_t width = 0;
  int64_t height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const DeclaredSize&) const = default;
};

struct HeaderProbe {
  // The picture's size as its header declares it; empty when none was
  // found (yet).
  DeclaredSize declared;
  // How many bytes from the start the probe needs to go on: more than it
  // was given while the header lies further in (for a JPEG: up to the end
  // of its first scan header, which a header read takes in; for a PNG:
  // while chunks that are no chunks follow its header, up to where they
  // end or pass their allowance); 0 once it needs no more (the header was
  // found whole, the bytes are of no format it sizes, or their structure
  // ends or breaks before a header).
  uint64_t need = 0;
  // The bytes before any header already show the file damaged, whatever
  // follows (a JPEG whose start is followed by more than its allowance of
  // bytes outside any segment): refused without reading further.
  bool damaged = false;
};

HeaderProbe ProbeHeader(const uint8_t* data, size_t size);

// A picture file's start, read as every read of a picture file reads it
// first (the source cache, the platform decoder's file read, the surface's
// file load): 64 KiB, then on while the header lies further in (at least as
// much again each time) until the probe has it, never for a header the
// probe finds to lie beyond the file's end (`fileBytes` long). The start
// refuses the file when the probe finds it damaged (a JPEG without a frame
// header where one must be), or when the picture its header declares is
// beyond the admission's limits (too large, with that size; a start of
// fewer than 57 bytes, shorter than any picture file the surface's readers
// take, is left to the decoders): the file is then read only that far,
// whoever reads it. `readTo(n)` reads on until `bytes` holds the file's
// first n bytes, or all of a shorter file; a failure of it ends the read
// with its reason. Ok when the start does not refuse the file (`bytes`
// holds that start).
fileio::IoResult ReadStart(std::vector<uint8_t>& bytes, uint64_t fileBytes,
                           const std::function<fileio::IoResult(uint64_t)>& readTo);

// A refusal of a picture file from its start (`head`, `size` bytes) and its
// length (`fileBytes`), as HeaderRefusal gives it.
using StartRefusal = fileio::IoResult (*)(const uint8_t* head, size_t size, uint64_t fileBytes);
// Reads the open regular file `fd` (named `path`, `fileBytes` long) whole
// into `bytes`: its start first (ReadStart), then, unless the start refuses
// the file (or `refusal`, when given, does so while the rest is still to be
// read), the rest. A file over fileio::kMaxReadBytes is refused as too large
// before anything is read; one that shrank meanwhile leaves `bytes`
// shorter.
fileio::IoResult ReadPictureFile(const std::string& path, int fd, uint64_t fileBytes, std::vector<uint8_t>& bytes,
                                 StartRefusal refusal = nullptr);

}  // namespace imageio
