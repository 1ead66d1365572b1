/*
 * A single static generator serves every draw. A scripted source, when set, takes precedence;
 * otherwise each value advances the 64-bit state by one step.
 */
#include "platform/base/random.h"

#include <chrono>

namespace rnd {

namespace {

constexpr uint64_t kStartState = 0x5DEECE66D2B7E151ull;

struct Generator {
  uint64_t state = kStartState;
  std::function<float()> source;
};

Generator& Gen() {
  static Generator g;
  return g;
}

// One step of a 64-bit mixing generator; the top 24 bits make the value.
inline float Step(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Shifting right by 40 keeps the top 24 bits, so the result is k / 2^24 for k in 0..2^24-1.
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

}  // namespace

float Uniform() {
  Generator& g = Gen();
  if (g.source) return g.source();
  return Step(g.state);
}

void Fill(float* out, size_t count) {
  Generator& g = Gen();
  if (g.source) {
    for (size_t i = 0; i < count; ++i) out[i] = g.source();
    return;
  }
  // Stepping a local copy and storing it back yields the same values and final state as count
  // calls of Uniform().
  uint64_t s = g.state;
  for (size_t i = 0; i < count; ++i) out[i] = Step(s);
  g.state = s;
}

// The XOR makes Seed(0) equal to Reset().
void Seed(uint64_t seed) { Gen().state = seed ^ kStartState; }

void SeedFromClock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  Seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void Reset() { Gen().state = kStartState; }

// While a source is set, the state is never advanced, so clearing the source resumes the sequence
// where it stood.
void SetSource(std::function<float()> source) { Gen().source = std::move(source); }

}  // namespace rnd
