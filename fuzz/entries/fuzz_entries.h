// Entry points shared by the libFuzzer targets in fuzz/ and the unit test that
// replays every kept fuzz input, so a regression found once fails the tests.
// Each entry decodes arbitrary bytes and must never crash, hang or read
// outside the input; the return value is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codecs::fuzz {

int Png(const uint8_t* data, size_t size);
int Inflate(const uint8_t* data, size_t size);
int Gif(const uint8_t* data, size_t size);
int Ico(const uint8_t* data, size_t size);
int Bmp(const uint8_t* data, size_t size);
int Tga(const uint8_t* data, size_t size);
// The header probe (clsImageHeader) over the bytes as a file.
int ImageHeader(const uint8_t* data, size_t size);
// The platform picture decoders, the system picture loader and the encoders.
int Imageio(const uint8_t* data, size_t size);
// One composition with settings and an odd source chosen by the bytes, as
// the command-line composer runs it.
int Compose(const uint8_t* data, size_t size);
// The composition's source cache over the bytes as a file.
int SourceCache(const uint8_t* data, size_t size);

}  // namespace codecs::fuzz
