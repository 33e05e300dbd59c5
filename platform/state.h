// A run's state as bytes: explicit little-endian fields, written and read in the same order, so
// that a state saved by one build (64-bit native, 32-bit browser) reads back in any other. The
// machine's parts (screen, generator, heap) and the simulations write themselves with it; the
// file around the bytes is the run layer's. A reader checks every read against the bytes there
// are and every value against what may stand there, and says what was wrong (BadState) instead
// of reading past the end or trusting a value it cannot use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A state that cannot be read: cut short, or a value that cannot stand where it is.
class BadState : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StateWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(std::uint16_t v) { Put(v, 2); }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void U64(std::uint64_t v) { Put(v, 8); }
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // A length (32 bits) and the text.
  void Text(std::string_view text);
  // Section tags ("HEAP"), so that a reader that lost its place says where.
  void Tag(std::string_view four) { Text4(four); }

  // Room for `n` bytes in all, so that a large state is not copied each time it outgrows its
  // buffer.
  void Reserve(std::size_t n) { bytes_.reserve(n); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Text4(std::string_view four);
  std::vector<std::uint8_t> bytes_;
};

class StateReader {
 public:
  explicit StateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Get(1)); }
  // Only 0 and 1 stand for a flag.
  bool Bool();
  std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
  std::uint64_t U64() { return Get(8); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  std::span<const std::uint8_t> Bytes(std::size_t n);
  // At most `most` bytes long.
  std::string Text(std::size_t most = 4096);
  // The tag written there must be `four`.
  void Tag(std::string_view four);
  // A count of things of at least `bytes_each` bytes that are still to be read: never more than
  // the bytes left could hold, so that a bad count cannot make a reader reserve without bound.
  std::uint32_t Count(std::size_t bytes_each);
  // A value from `low` to `high`, named `what` in the complaint.
  std::int64_t Within(std::int64_t value, std::int64_t low, std::int64_t high,
                      std::string_view what) const;

  // What a long reading looks at now and then (whether it is to stop; `poll` may throw to end
  // it): Poll calls it once per so many calls, which the loops over a state's many records
  // (heap blocks, individuals) make once per record.
  void SetPoll(std::function<void()> poll) { poll_ = std::move(poll); }
  void Poll() {
    if (poll_ && --until_poll_ == 0) {
      until_poll_ = kPollEvery;
      poll_();
    }
  }

  std::size_t Left() const { return bytes_.size() - pos_; }
  // Every byte was read.
  void End() const;
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  std::uint64_t Get(int n);
  static constexpr unsigned kPollEvery = 1 << 14;
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::function<void()> poll_;
  unsigned until_poll_ = kPollEvery;
};

}  // namespace platform
