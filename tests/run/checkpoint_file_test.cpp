// The checkpoint file around a run's state, and the zlib streams inside it: the build's own
// inflater (the browser build's reader) takes every stream zlib writes, and refuses a damaged
// one; a file that is not a whole checkpoint of this format is refused, saying why; reading one
// that one of several programs may have written, and restoring a run from its state.
#include "run/checkpoint_file.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "common/test_directory.h"
#include "run/cli.h"
#include "run/deflate.h"

namespace {

using std::string_view_literals::operator""sv;

// A stream from zlib itself at `level` with `strategy`.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint8_t>& data, int level,
                                     int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Bytes like a run's state: long runs of zeros (a black screen), runs of like records, noise.
std::vector<std::uint8_t> StateLike(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data;
  while (data.size() < n) {
    const unsigned kind = random() % 3, length = 1 + random() % 700;
    for (unsigned i = 0; i < length && data.size() < n; ++i)
      data.push_back(kind == 0   ? 0
                     : kind == 1 ? static_cast<std::uint8_t>(i % 13)
                                 : static_cast<std::uint8_t>(random()));
  }
  return data;
}

TEST(Inflate, TakesEveryStreamZlibWrites) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{70000},
                        std::size_t{400000}}) {
    const std::vector<std::uint8_t> data = StateLike(n, static_cast<unsigned>(n));
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : strategies) {
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(run::Inflate(ZlibStream(data, level, strategy), n, back))
            << n << " " << level << " " << strategy;
        EXPECT_EQ(back, data);
      }
    }
    // And zlib takes the stored stream the browser build writes.
    const std::vector<std::uint8_t> stored = run::StoredStream(data);
    std::vector<std::uint8_t> back(n);
    uLongf got = static_cast<uLongf>(n);
    ASSERT_EQ(uncompress(back.data(), &got, stored.data(), static_cast<uLong>(stored.size())),
              Z_OK);
    EXPECT_EQ(got, n);
    EXPECT_EQ(back, data);
    EXPECT_EQ(run::TableCrc32(data), run::Crc32(data));
  }
}

TEST(Inflate, RefusesADamagedStreamOrTheWrongSize) {
  const std::vector<std::uint8_t> data = StateLike(20000, 7);
  const std::vector<std::uint8_t> stream = ZlibStream(data, 6, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(run::Inflate(stream, data.size() - 1, out));
  EXPECT_FALSE(run::Inflate(stream, data.size() + 1, out));
  EXPECT_FALSE(run::Inflate({stream.data(), stream.size() - 1}, data.size(), out));
  std::vector<std::uint8_t> longer = stream;
  longer.push_back(0);
  EXPECT_FALSE(run::Inflate(longer, data.size(), out));
  // Any one byte changed: refused, or (where the change keeps a valid stream) caught by the
  // Adler-32; never a crash and never a wrong result taken.
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    std::vector<std::uint8_t> changed = stream;
    changed[at] ^= 0x21;
    if (run::Inflate(changed, data.size(), out)) {
      EXPECT_EQ(out, data) << at;
    }
  }
}

std::vector<std::uint8_t> State() {
  return StateLike(50000, 3);
}

// The file with its CRC made right again after a change, as a deliberate forgery would.
std::vector<std::uint8_t> Resealed(std::vector<std::uint8_t> bytes) {
  const std::uint32_t crc = run::Crc32({bytes.data(), bytes.size() - 4});
  for (int i = 0; i < 4; ++i)
    bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return bytes;
}

TEST(CheckpointFile, HoldsTheProgramItsVersionAndTheState) {
  const auto bytes = run::EncodeCheckpoint("colonyfix", State());
  const run::Checkpoint c = run::DecodeCheckpoint(bytes);
  EXPECT_EQ(c.program, "colonyfix");
  EXPECT_EQ(c.version, run::Version());
  EXPECT_EQ(c.state, State());
  EXPECT_LT(bytes.size(), State().size());  // compressed
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "COLONYCK");
}

TEST(CheckpointFile, WhatIsNotAWholeCheckpointIsRefusedSayingWhy) {
  const auto good = run::EncodeCheckpoint("colony", State());
  std::vector<std::uint8_t> format2 = good;
  format2[8] = 2;
  std::vector<std::uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 1;
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  // The state's length field says one byte less, with the CRC made right again.
  std::vector<std::uint8_t> state_cut = good;
  const std::size_t state_length_at = 8 + 4 + 4 + 6 + 4 + run::Version().size();
  state_cut[state_length_at] -= 1;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"empty", {}, "not a checkpoint"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "not a checkpoint"},
      {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}, "not a checkpoint"},
      {"the magic alone", {good.begin(), good.begin() + 8}, "not a checkpoint"},
      {"another format", Resealed(format2), "format 2 is not known"},
      {"cut in its header", {good.begin(), good.begin() + 20}, "truncated"},
      {"cut in its state", {good.begin(), good.end() - 100}, "truncated"},
      {"cut by its last byte", {good.begin(), good.end() - 1}, "truncated"},
      {"a byte changed", flipped, "CRC"},
      {"a byte more", longer, "after the end"},
      {"a state of another length, its CRC forged", Resealed(state_cut), "does not uncompress"},
  };
  for (const auto& c : cases) {
    try {
      run::DecodeCheckpoint(c.bytes);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const run::BadCheckpoint& bad) {
      EXPECT_NE(std::string(bad.what()).find(c.says), std::string::npos)
          << c.what << ": " << bad.what();
    }
  }
}

// The file of `program` with the state's length field (before compression) set to `claim`, its
// CRC made right again.
std::vector<std::uint8_t> Claiming(std::string_view program, const std::vector<std::uint8_t>& state,
                                   std::uint64_t claim) {
  std::vector<std::uint8_t> bytes = run::EncodeCheckpoint(program, state);
  const std::size_t at = 8 + 4 + 4 + program.size() + 4 + run::Version().size();
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(claim >> (8 * i));
  return Resealed(bytes);
}

// A state longer than any run's, or longer than its stream could ever inflate to, is refused by
// its claim alone; a stream that gives more or less than it claims, by what it gives.
TEST(CheckpointFile, AClaimNoStreamOrRunCanHoldIsRefusedByTheClaim) {
  const std::vector<std::uint8_t> zeros(3 << 20, 0);  // a small stream of a large state
  const std::size_t stream = run::Compress(zeros).size();
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string says;
  } cases[] = {
      {"more than the largest run", Claiming("colony", zeros, run::kMostStateBytes + 1),
       "more than a run of the largest heap holds"},
      {"1 GiB", Claiming("colony", zeros, std::uint64_t{1} << 30),
       "more than a run of the largest heap holds"},
      {"more than its stream can give", Claiming("colony", zeros, stream * 1032 + 65),
       "cannot come from a stream of " + std::to_string(stream)},
      {"a bomb: its stream gives more", Claiming("colony", zeros, zeros.size() - 1),
       "does not uncompress"},
      {"its stream gives less", Claiming("colony", zeros, zeros.size() + 1), "does not uncompress"},
  };
  for (const auto& c : cases) {
    try {
      run::DecodeCheckpoint(c.bytes);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const run::BadCheckpoint& bad) {
      EXPECT_NE(std::string(bad.what()).find(c.says), std::string::npos)
          << c.what << ": " << bad.what();
    }
  }
  EXPECT_EQ(run::DecodeCheckpoint(Claiming("colony", zeros, zeros.size())).state, zeros);
}

TEST(CheckpointFile, NamesFromTheFileAreEscaped) {
  EXPECT_EQ(run::Escaped("colony"), "colony");
  EXPECT_EQ(run::Escaped("\x1b]0;title\a\ncolony\\\xff"), "\\x1b]0;title\\x07\\x0acolony\\\\\\xff");
}

class CheckpointFileTest : public testing_support::DirectoryTest {
 protected:
  CheckpointFileTest() : DirectoryTest("checkpoint_file_") {}

  // The file of a checkpoint of `program` holding `state`.
  std::string Written(std::string_view program, const std::vector<std::uint8_t>& state) const {
    const std::string path = (dir / (std::string(program) + ".ck")).string();
    std::string error;
    EXPECT_TRUE(run::WriteCheckpoint(path, program, state, error)) << error;
    return path;
  }
  // The report of the Halt that `read` ends with, and its code.
  template <class Read>
  static std::pair<int, std::string> Refusal(const Read& read) {
    try {
      read();
    } catch (const platform::Halt& halt) {
      return {halt.Code(), halt.Report()};
    }
    ADD_FAILURE() << "not refused";
    return {};
  }
};

TEST_F(CheckpointFileTest, AnyOfSeveralProgramsAndWhichOneWroteIt) {
  const std::vector<std::uint8_t> state = {1, 2, 3, 250};
  const std::string path = Written("colonyfix", state);
  constexpr std::string_view kBoth[] = {"colony", "colonyfix"};
  std::string written_by;
  EXPECT_EQ(run::ReadCheckpoint(path, kBoth, written_by), state);
  EXPECT_EQ(written_by, "colonyfix");
  EXPECT_EQ(run::ReadCheckpoint(path, "colonyfix"), state);
}

TEST_F(CheckpointFileTest, AnotherProgramsIsRefusedNamingEveryProgramTaken) {
  const std::string path = Written("forage", {7});
  constexpr std::string_view kThree[] = {"colony", "colonyfix", "other"};
  const struct {
    std::span<const std::string_view> programs;
    std::string names;
  } cases[] = {
      {std::span(kThree).first(1), "colony"},
      {std::span(kThree).first(2), "colony or colonyfix"},
      {kThree, "colony, colonyfix or other"},
  };
  for (const auto& c : cases) {
    std::string written_by = "unchanged";
    EXPECT_EQ(
        Refusal([&] { run::ReadCheckpoint(path, c.programs, written_by); }),
        std::pair(run::kBadCheckpointExit,
                  "cannot resume from " + path + ": a checkpoint of forage, not of " + c.names));
    EXPECT_EQ(written_by, "unchanged");
  }
}

// A file larger than any checkpoint (sparse, so that it takes no room) is refused by its size,
// before a byte of it is read or a buffer made for it.
TEST_F(CheckpointFileTest, AFileLargerThanAnyCheckpointIsRefusedByItsSize) {
  for (const std::uint64_t size : {run::kMostFileBytes + 1, std::uint64_t{20} << 30}) {
    const std::string path = (dir / ("large-" + std::to_string(size))).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    EXPECT_EQ(Refusal([&] { run::ReadCheckpoint(path, "colony"); }),
              std::pair(run::kBadCheckpointExit, "cannot resume from " + path +
                                                     ": not a checkpoint (" + std::to_string(size) +
                                                     " bytes, larger than any run's checkpoint)"));
  }
}

// Another program's name that would write to the terminal (a title, a second line) is said
// escaped, on one line.
TEST_F(CheckpointFileTest, AnotherProgramsNameIsSaidEscaped) {
  const std::string path = (dir / "odd.ck").string();
  std::string error;
  ASSERT_TRUE(run::WriteCheckpoint(path, "\x1b]0;owned\a\nforage", {{7}}, error)) << error;
  EXPECT_EQ(Refusal([&] { run::ReadCheckpoint(path, "colony"); }),
            std::pair(run::kBadCheckpointExit,
                      "cannot resume from " + path +
                          ": a checkpoint of \\x1b]0;owned\\x07\\x0aforage, not of colony"));
}

// A long reading is polled as it reads the file, inflates the state and restores its records,
// and a poll that throws stops it there: how an interrupt, or Python's Ctrl-C, ends a load.
TEST_F(CheckpointFileTest, ALongReadingIsPolledAndAPollStopsIt) {
  std::vector<std::uint8_t> state = StateLike(12 << 20, 3);
  const std::string path = Written("colony", state);
  struct Stop {};
  std::string written_by;
  int polls = 0;
  EXPECT_EQ(run::ReadCheckpoint(path, std::span<const std::string_view>(std::array{"colony"sv}),
                                written_by, [&] { ++polls; }),
            state);
  // Three times 4 MiB of inflated state at least.
  EXPECT_GE(polls, 3);
  const auto restore = [](platform::StateReader& in) {
    for (std::size_t i = 0; in.Left() > 0; ++i) {
      in.Poll();
      in.U8();
    }
    return 0;
  };
  polls = 0;
  EXPECT_EQ(run::RestoreCheckpoint(state, path, restore, [&] { ++polls; }), 0);
  EXPECT_EQ(polls, static_cast<int>(state.size() >> 14));
  for (const int stop_at : {1, 2}) {
    int calls = 0;
    EXPECT_THROW(run::ReadCheckpoint(
                     path, std::span<const std::string_view>(std::array{"colony"sv}), written_by,
                     [&] {
                       if (++calls == stop_at) throw Stop{};
                     }),
                 Stop)
        << stop_at;
  }
  EXPECT_THROW(run::RestoreCheckpoint(state, path, restore, [] { throw Stop{}; }), Stop);
}

TEST_F(CheckpointFileTest, RestoringAStateThatDoesNotFitARun) {
  const std::vector<std::uint8_t> state = {5, 0, 9};
  const auto first_byte = [](platform::StateReader& in) { return in.U8(); };
  const auto two_bytes = [](platform::StateReader& in) {
    in.U8();
    return in.U16();
  };
  const auto four_bytes = [](platform::StateReader& in) { return in.U32(); };
  EXPECT_EQ(run::RestoreCheckpoint(state, "run.ck", two_bytes), 9 << 8);
  const std::string damaged = "cannot resume from run.ck: damaged (";
  EXPECT_EQ(Refusal([&] { run::RestoreCheckpoint(state, "run.ck", first_byte); }),
            std::pair(run::kBadCheckpointExit, damaged + "2 bytes too many (at byte 1))"));
  EXPECT_EQ(Refusal([&] { run::RestoreCheckpoint(state, "run.ck", four_bytes); }),
            std::pair(run::kBadCheckpointExit, damaged + "cut short (at byte 0))"));
}

}  // namespace
