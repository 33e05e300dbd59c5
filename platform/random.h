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

class StateReader;
class StateWriter;

class Random {
 public:
  explicit Random(std::uint64_t seed);
  // A seed from the time of day, for runs that are not asked to be reproducible.
  static std::uint64_t ClockSeed();

  // The xoshiro256** state as a value. A stretch of draws that nothing else interleaves with
  // may copy it out, draw from the copy (kept in registers, where the screen's byte stores
  // cannot alias it) and put it back: IntFrom and RealOf give exactly what Next and NextReal
  // would have given.
  struct State {
    std::uint64_t s[4];
    std::uint64_t Next64() {
      const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
      const std::uint64_t t = s[1] << 17;
      s[2] ^= s[0];
      s[3] ^= s[1];
      s[1] ^= s[2];
      s[0] ^= s[3];
      s[2] ^= t;
      s[3] = Rotl(s[3], 45);
      return result;
    }
  };

  // Uniform in 0..n-1 with n taken as unsigned 16-bit; Random(0) is 0.
  int Next(int n) {
    const auto un = static_cast<std::uint16_t>(n);
    if (script_ != nullptr) [[unlikely]]
      return script_->NextInt(un);
    if (un == 0) return 0;
    return IntFrom(state_, un);
  }
  // Uniform in [0, 1), 53 random bits.
  double NextReal() {
    if (script_ != nullptr) [[unlikely]]
      return script_->NextReal();
    return RealOf(state_.Next64());
  }

  // NextReal's value from one output.
  static double RealOf(std::uint64_t output) {
    return static_cast<double>(Top53(output)) * 0x1.0p-53;
  }
  // The output's top 53 bits, as a signed integer: converted to a double exactly as the unsigned
  // one, but in WebAssembly by one instruction instead of the unsigned conversion's sequence.
  static std::int64_t Top53(std::uint64_t output) {
    return static_cast<std::int64_t>(output >> 11);
  }
  // Next(n)'s value from one output (n >= 1); false for an output Lemire's method may reject
  // (about n in 2^32 of them), after which IntFrom draws on.
  static bool IntOf(std::uint64_t output, std::uint16_t n, int& value) {
    const std::uint64_t m = (output >> 32) * n;
    value = static_cast<int>(m >> 32);
    return static_cast<std::uint32_t>(m) >= n;
  }
  // Next(n) (n >= 1) drawn from `state`. Everything a draw runs is inline, the rare redraw as
  // well: a state copied into a local never has its address taken and stays in registers.
  [[gnu::always_inline]] static int IntFrom(State& state, std::uint16_t n) {
    const std::uint64_t output = state.Next64();
    int value;
    if (IntOf(output, n, value)) [[likely]]
      return value;
    return IntRejected(output, n, state);
  }
  // Next(n) from an output IntOf did not take: Lemire's multiply-shift, the short first interval
  // rejected and drawn again from `state`.
  [[gnu::always_inline]] static int IntRejected(std::uint64_t output, std::uint16_t n,
                                                State& state) {
    std::uint64_t m = (output >> 32) * n;
    const std::uint32_t threshold = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(n)) % n;
    while (static_cast<std::uint32_t>(m) < threshold) m = (state.Next64() >> 32) * n;
    return static_cast<int>(m >> 32);
  }

  // Routes draws through `script` (not owned) until cleared with nullptr.
  void UseScript(RandomScript* script) { script_ = script; }
  bool Scripted() const { return script_ != nullptr; }
  // The generator's own state, for stretches of draws from a copy (see State).
  State& state() { return state_; }

  std::uint64_t Next64() { return state_.Next64(); }

  // The generator's state, as a run's state holds it; the next draws after LoadState are those
  // that would have followed SaveState.
  void SaveState(StateWriter& out) const;
  void LoadState(StateReader& in);

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  State state_;
  RandomScript* script_ = nullptr;
};

}  // namespace platform
