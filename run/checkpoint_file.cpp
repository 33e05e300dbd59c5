#include "run/checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/halt.h"
#include "platform/state.h"
#include "run/cli.h"
#include "run/deflate.h"
#include "run/output_file.h"

namespace run {

namespace {

constexpr std::string_view kMagic = kCheckpointMagic;
// No run's state comes near this (a 64 MiB heap's full colony is about 60 MB): a length above
// it is a damaged file, not an allocation to try.
constexpr std::uint64_t kMostStateBytes = std::uint64_t{1} << 30;

}  // namespace

std::vector<std::uint8_t> EncodeCheckpoint(std::string_view program,
                                           std::span<const std::uint8_t> state) {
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
  const std::uint32_t crc = Crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return bytes;
}

Checkpoint DecodeCheckpoint(std::span<const std::uint8_t> bytes) {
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
  if (state_bytes > kMostStateBytes ||
      !Uncompress(bytes.subspan(crc_at - stream_bytes, stream_bytes),
                  static_cast<std::size_t>(state_bytes), c.state))
    throw BadCheckpoint("damaged (its state does not uncompress)");
  return c;
}

bool WriteCheckpoint(const std::string& path, std::string_view program,
                     std::span<const std::uint8_t> state, std::string& error) {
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
                                         std::string& written_by) {
  const auto fail = [&path](int code, const std::string& why) {
    return platform::Halt(code, "cannot resume from " + path + ": " + why);
  };
  // Only a regular file is read, so that a FIFO or a device cannot hold the run up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw fail(kNoCheckpointExit, std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    throw fail(kNoCheckpointExit, e == EISDIR ? std::strerror(e) : "not a regular file");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      close(fd);
      throw fail(kNoCheckpointExit, std::strerror(e));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kMostStateBytes) {
      close(fd);
      throw fail(kBadCheckpointExit, "not a checkpoint (far too large)");
    }
  }
  close(fd);
  Checkpoint c;
  try {
    c = DecodeCheckpoint(bytes);
  } catch (const BadCheckpoint& bad) {
    throw fail(kBadCheckpointExit, bad.what());
  }
  std::string names;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (c.program == programs[i]) {
      written_by = c.program;
      return std::move(c.state);
    }
    names += (i == 0 ? "" : i + 1 == programs.size() ? " or " : ", ") + std::string(programs[i]);
  }
  throw fail(kBadCheckpointExit, "a checkpoint of " + c.program + ", not of " + names);
}

}  // namespace run
