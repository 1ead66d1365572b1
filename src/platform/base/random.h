// The one process-wide generator of uniform values in [0, 1).
//
// Every value is single precision and lies in [0, 1): a multiple of 2^-24
// from 0 to 1 - 2^-24. Until the first seeding the sequence is the same in
// every run of the program. The picture placement reseeds it from the clock;
// the pixel effects only draw from it. Tests can replace it with a scripted
// source of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rnd {

// The next value.
float Uniform();
// The next `count` values, in order (the same values `count` calls of
// Uniform() give). Pixel loops draw a row at a time through this.
void Fill(float* out, size_t count);

// Restarts the sequence from a seed; the same seed gives the same sequence.
void Seed(uint64_t seed);
// Restarts the sequence from the current time.
void SeedFromClock();
// Back to the state the program starts with.
void Reset();

// Replaces the generator by `source` until called with an empty function.
// Each draw calls `source` once, in the order the draws are made.
void SetSource(std::function<float()> source);

}  // namespace rnd
