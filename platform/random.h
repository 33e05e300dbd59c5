// The run's one pseudo-random generator.
// Owns a xoshiro256** state; gives uniform integers in 0..n-1 without modulo bias and uniform
// reals in [0, 1). Tests can route every draw through a script so that each value is known.
#pragma once

#include <cstdint>

namespace platform {

// A source of known draws for tests; when set, it answers every draw instead of the generator.
class RandomScript {
 public:
  virtual ~RandomScript() = default;
  // A value in 0..n-1 (0 when n is 0), n already taken as unsigned 16-bit.
  virtual int NextInt(std::uint16_t n) = 0;
  virtual double NextReal() = 0;
};

class Random {
 public:
  explicit Random(std::uint64_t seed);
  // A seed from the time of day, for runs that are not asked to be reproducible.
  static std::uint64_t ClockSeed();

  // Uniform in 0..n-1 with n taken as unsigned 16-bit; Random(0) is 0.
  int Next(int n) {
    const auto un = static_cast<std::uint16_t>(n);
    if (script_ != nullptr) [[unlikely]]
      return script_->NextInt(un);
    if (un == 0) return 0;
    // Lemire's multiply-shift with rejection of the short first interval.
    std::uint64_t m = static_cast<std::uint64_t>(Next32()) * un;
    if (static_cast<std::uint32_t>(m) < un) {
      const std::uint32_t threshold =
          static_cast<std::uint32_t>(-static_cast<std::uint32_t>(un)) % un;
      while (static_cast<std::uint32_t>(m) < threshold)
        m = static_cast<std::uint64_t>(Next32()) * un;
    }
    return static_cast<int>(m >> 32);
  }
  // Uniform in [0, 1), 53 random bits.
  double NextReal() {
    if (script_ != nullptr) [[unlikely]]
      return script_->NextReal();
    return static_cast<double>(Next64() >> 11) * 0x1.0p-53;
  }

  // Routes draws through `script` (not owned) until cleared with nullptr.
  void UseScript(RandomScript* script) { script_ = script; }

  std::uint64_t Next64() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint32_t Next32() { return static_cast<std::uint32_t>(Next64() >> 32); }

  std::uint64_t s_[4];
  RandomScript* script_ = nullptr;
};

}  // namespace platform
