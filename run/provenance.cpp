/*
 * Builds the notes, key and value pairs, that tell how an output was made and how its run ended.
 * Origin::Now fixes the host and the start time when it is called; Origin::ToNotes adds the
 * build's facts and the running binary's SHA-256. At the end ReasonOf settles on one reason,
 * EndName gives its word, and RunEnd::ToNotes puts it into notes. CommentLines turns either set
 * into "# key value" lines, escaping values so that each note keeps to one line.
 */
#include "run/provenance.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/halt.h"
#include "run/build_info.h"

namespace run {

// A line feed comes out as the four characters \x0a. Bytes from 128 up pass unchanged, which keeps
// UTF-8 whole; the loop variable is unsigned because a signed char would make those bytes negative
// and so less than 32.
std::string OneLine(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Only the value is escaped: a key must itself be free of spaces and line breaks for a reader to
// split the line at the first space after it.
std::string CommentLines(const Notes& notes) {
  std::string text;
  for (const Note& n : notes) text += "# " + n.key + " " + OneLine(n.value) + "\n";
  return text;
}

namespace {

bool PlainInShell(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./=:,+@%").find(static_cast<char>(c)) != std::string_view::npos;
}

// An empty argument becomes '' since it would otherwise vanish from the command line.
std::string ShellWord(std::string_view arg) {
  bool plain = !arg.empty();
  for (unsigned char c : arg) plain = plain && PlainInShell(c);
  if (plain) return std::string(arg);
  std::string word = "'";
  // Nothing can be escaped within single quotes, so a quote closes the word, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : arg) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::string ShellCommand(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += ShellWord(argv[i]);
  }
  return line;
}

std::string UtcTime(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the caller's struct; gmtime's shared buffer could be overwritten by another
  // thread.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, because a name cut to fit need not come with its
  // terminator.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
  return name;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

namespace {

// FIPS 180-4's SHA-256, one 64-byte block at a time.
class Sha256 {
 public:
  // A block is compressed as soon as it is full, so between calls fill_ is always below 64, which
  // the padding in Hex relies on.
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      block_[fill_++] = static_cast<std::uint8_t>(c);
      if (fill_ == block_.size()) Compress();
    }
    length_ += bytes.size();
  }

  // Ends the hash by feeding the padding through Add, which changes the state: call it once, after
  // the last Add.
  std::string Hex() {
    // Taken before the padding is added, as Add counts those bytes in length_ too.
    const std::uint64_t bits = length_ * 8;
    std::string tail(1, '\x80');
    // The 0x80 byte, the zeros and the 8 length bytes must end exactly on a block. With 3 bytes
    // held, 52 zeros give 3 + 1 + 52 + 8 = 64; with 60 held the length no longer fits, and 59
    // zeros fill a second block to 128.
    tail.append((fill_ < 56 ? 55 - fill_ : 119 - fill_), '\0');
    for (int shift = 56; shift >= 0; shift -= 8) tail += static_cast<char>((bits >> shift) & 0xFF);
    Add(tail);
    std::string hex;
    for (std::uint32_t word : state_) {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", word);
      hex += digits;
    }
    return hex;
  }

 private:
  // `n` must lie between 1 and 31, since a shift by 32 is undefined.
  static std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress() {
    static constexpr std::array<std::uint32_t, 64> kRound = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(block_[4 * i]) << 24 |
             static_cast<std::uint32_t>(block_[4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
    for (std::size_t i = 16; i < 64; ++i) {
      const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state_;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
      const std::uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
      const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // The right side is built whole from the old values before it is assigned, so no word is
      // overwritten while still needed.
      v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i) state_[i] += v[i];
    fill_ = 0;
  }

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t fill_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Add(bytes);
  return hash.Hex();
}

std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "unknown";
  Sha256 hash;
  std::vector<char> chunk(1 << 16);
  // The last, short read fails yet still delivers bytes, hence the gcount test: 100000 bytes come
  // as 65536, then 34464, then none.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    hash.Add(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
  // Tells a read error from the end of the file, so a partly read file gets no hash.
  if (in.bad()) return "unknown";
  return hash.Hex();
}

const std::string& BinarySha256() {
  // The binary does not change under a running program: one reading serves every output.
  static const std::string kHash = FileSha256("/proc/self/exe");
  return kHash;
}

Origin Origin::Now(std::string program, std::string command, std::optional<std::int64_t> ticks) {
  return {std::move(program), std::move(command), HostName(),
          UtcTime(std::chrono::system_clock::now()), ticks};
}

Notes Origin::ToNotes() const {
  const BuildInfo& build = Build();
  return {{"program", program + " " + std::string(build.version)},
          {"commit", std::string(build.commit)},
          {"modified", std::string(build.modified)},
          {"diff_sha256", build.diff_sha256.empty() ? "none" : std::string(build.diff_sha256)},
          {"binary_sha256", BinarySha256()},
          {"build", std::string(build.build_type)},
          {"compiler", std::string(build.compiler)},
          {"started", started},
          {"host", host},
          {"command", command},
          {"ticks_requested", ticks ? std::to_string(*ticks) : "none"}};
}

std::string_view EndName(EndReason reason) {
  switch (reason) {
    case EndReason::kTicks:
      return "ticks";
    case EndReason::kKey:
      return "key";
    case EndReason::kWindow:
      return "window";
    case EndReason::kSigint:
      return "sigint";
    case EndReason::kSigterm:
      return "sigterm";
    case EndReason::kHeap:
      return "heap";
    case EndReason::kError:
      return "error";
  }
  return "error";
}

// The order of the tests is the precedence: a halt outranks everything, and a signal outranks a
// closed window. The key is what remains when nothing else applies.
EndReason ReasonOf(bool halted, int code, bool limit_reached, int signal, bool window_closed) {
  if (halted) return code == platform::kHeapOverflowExit ? EndReason::kHeap : EndReason::kError;
  // The limit first: a run that got its last step done ran its course, whatever came after.
  if (limit_reached) return EndReason::kTicks;
  if (signal == SIGINT) return EndReason::kSigint;
  // Any signal other than SIGINT is reported as sigterm.
  if (signal != 0) return EndReason::kSigterm;
  return window_closed ? EndReason::kWindow : EndReason::kKey;
}

Notes RunEnd::ToNotes() const {
  Notes notes = {{"end", std::string(EndName(reason))},
                 {"end_tick", std::to_string(step)},
                 {"wall_s", Seconds(wall_s)}};
  // These two are the reasons ReasonOf gives a halted run; other endings carry no exit_code note.
  if (reason == EndReason::kHeap || reason == EndReason::kError)
    notes.push_back({"exit_code", std::to_string(halt_code)});
  return notes;
}

}  // namespace run
