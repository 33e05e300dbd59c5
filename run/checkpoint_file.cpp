#include "run/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/halt.h"
#include "platform/state.h"
#include "run/cli.h"
#include "run/deflate.h"
#include "run/interrupt.h"
#include "run/output_file.h"

namespace run {

namespace {

constexpr std::string_view kMagic = kCheckpointMagic;
// What deflate can make of one byte of its stream at most (258 bytes from a code of two bits),
// with room for the stream's header and its last block.
constexpr std::uint64_t kMostInflation = 1032;
constexpr std::uint64_t kStreamSlack = 64;

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeCheckpoint(std::string_view program,
                                           std::span<const std::uint8_t> state) {
  // Compressed first, because the stream's length is written ahead of the stream.
  const std::vector<std::uint8_t> stream = Compress(state);
  platform::StateWriter out;
  // The whole file at once, its sum included: the stream is most of it.
  out.Reserve(kMagic.size() + 4 + (4 + program.size()) + (4 + Version().size()) + 16 +
              stream.size() + 4);
  for (char c : kMagic) out.U8(static_cast<std::uint8_t>(c));
  out.U32(kCheckpointFormat);
  out.Text(program);
  out.Text(Version());
  out.U64(state.size());
  out.U64(stream.size());
  out.Bytes(stream);
  std::vector<std::uint8_t> bytes = out.Take();
  // The sum covers all bytes before it, magic and header included, and is added low byte first:
  // 0x11223344 ends the file as 44 33 22 11.
  const std::uint32_t crc = Crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return bytes;
}

ReadPoll StopWhenInterrupted(const std::string& path) {
  return [path] {
    if (StopRequested() == 0) return;
    const int signal = InterruptSignal();
    throw platform::Halt(InterruptExitCode(signal != 0 ? signal : SIGINT),
                         "cannot resume from " + path + ": interrupted while reading it");
  };
}

Checkpoint DecodeCheckpoint(std::span<const std::uint8_t> bytes, const ReadPoll& poll) {
  if (bytes.size() < kMagic.size() + 4 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
    throw BadCheckpoint("not a checkpoint");
  platform::StateReader in(bytes.subspan(kMagic.size()));
  Checkpoint c;
  std::uint64_t state_bytes = 0, stream_bytes = 0;
  try {
    const std::uint32_t format = in.U32();
    if (format != kCheckpointFormat)
      throw BadCheckpoint("checkpoint format " + std::to_string(format) +
                          " is not known (this build reads format " +
                          std::to_string(kCheckpointFormat) + ")");
    c.program = in.Text(64);
    c.version = in.Text(64);
    state_bytes = in.U64();
    stream_bytes = in.U64();
  } catch (const platform::BadState&) {
    throw BadCheckpoint("truncated");
  }
  if (in.Left() < 4 || stream_bytes > in.Left() - 4) throw BadCheckpoint("truncated");
  if (stream_bytes < in.Left() - 4) throw BadCheckpoint("bytes after the end of the checkpoint");
  const std::size_t crc_at = bytes.size() - 4;
  const std::uint32_t crc = bytes[crc_at] | (bytes[crc_at + 1] << 8) | (bytes[crc_at + 2] << 16) |
                            (std::uint32_t{bytes[crc_at + 3]} << 24);
  if (Crc32(bytes.first(crc_at)) != crc) throw BadCheckpoint("damaged (its CRC does not match)");
  // Told by the lengths alone, before a byte is inflated or a buffer made for it.
  if (state_bytes > kMostStateBytes)
    throw BadCheckpoint("damaged (a state of " + std::to_string(state_bytes) +
                        " bytes, more than a run of the largest heap holds)");
  if (state_bytes > stream_bytes * kMostInflation + kStreamSlack)
    throw BadCheckpoint("damaged (a state of " + std::to_string(state_bytes) +
                        " bytes cannot come from a stream of " + std::to_string(stream_bytes) +
                        ")");
  if (!Uncompress(bytes.subspan(crc_at - stream_bytes, stream_bytes),
                  static_cast<std::size_t>(state_bytes), c.state, poll))
    throw BadCheckpoint("damaged (its state does not uncompress)");
  return c;
}

bool WriteCheckpoint(const std::string& path, std::string_view program,
                     std::span<const std::uint8_t> state, std::string& error) {
  // Encoded before the file is created, so a failure to compress leaves the path untouched.
  const std::vector<std::uint8_t> bytes = EncodeCheckpoint(program, state);
  OutputFile file;
  if (!file.Create(path, error)) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
  return file.Commit(error);
}

std::vector<std::uint8_t> ReadCheckpoint(const std::string& path, std::string_view program) {
  std::string written_by;
  return ReadCheckpoint(path, std::span(&program, 1), written_by);
}

std::vector<std::uint8_t> ReadCheckpoint(const std::string& path,
                                         std::span<const std::string_view> programs,
                                         std::string& written_by, ReadPoll poll) {
  if (!poll) poll = StopWhenInterrupted(path);
  const auto fail = [&path](int code, const std::string& why) {
    return platform::Halt(code, "cannot resume from " + path + ": " + why);
  };
  // Only a regular file is read, so that a FIFO or a device cannot hold the run up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw fail(kNoCheckpointExit, std::strerror(errno));
  // Closed however the reading ends (a poll that throws included).
  struct Closing {
    int fd;
    ~Closing() { close(fd); }
  } closing{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    throw fail(kNoCheckpointExit, e == EISDIR ? std::strerror(e) : "not a regular file");
  }
  // A file larger than any checkpoint is refused by its size, before anything is read of it.
  if (static_cast<std::uint64_t>(st.st_size) > kMostFileBytes)
    throw fail(kBadCheckpointExit, "not a checkpoint (" + std::to_string(st.st_size) +
                                       " bytes, larger than any run's checkpoint)");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      poll();
      continue;
    }
    if (got < 0) throw fail(kNoCheckpointExit, std::strerror(errno));
    if (got == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<std::size_t>(got) > kMostFileBytes)
      throw fail(kBadCheckpointExit, "not a checkpoint (larger than any run's checkpoint)");
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Every 4 MiB.
    if (bytes.size() % (std::size_t{1} << 22) < static_cast<std::size_t>(got)) poll();
  }
  Checkpoint c;
  try {
    c = DecodeCheckpoint(bytes, poll);
  } catch (const BadCheckpoint& bad) {
    throw fail(kBadCheckpointExit, bad.what());
  } catch (const std::bad_alloc&) {
    throw fail(platform::kOutOfMemoryExit, "not enough memory to read it");
  }
  std::string names;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (c.program == programs[i]) {
      written_by = c.program;
      return std::move(c.state);
    }
    names += (i == 0 ? "" : i + 1 == programs.size() ? " or " : ", ") + std::string(programs[i]);
  }
  // The name comes from the file: said escaped, so that no byte of it reaches the terminal.
  throw fail(kBadCheckpointExit, "a checkpoint of " + Escaped(c.program) + ", not of " + names);
}

}  // namespace run
