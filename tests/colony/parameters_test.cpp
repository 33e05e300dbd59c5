/*
 * Follows the simulation's eleven parameters from text to struct: ParseIntegerToken judges one
 * token, TokenReader splits a text or a stream of pieces into 16-bit values, ParseParameters fills
 * the fields in order, and ReadParameters finds and opens the file below a drive root.
 * ParseParameters reports a bad token through its error argument, while ReadParameters throws
 * platform::Halt with the error number. The file tests build a throwaway drive in the temporary
 * directory and change it step by step.
 */
#include "colony/parameters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/halt.h"
#include "platform/tokens.h"

namespace {

namespace fs = std::filesystem;

// Lists the fields in the order in which the file gives them, so a result can be compared directly
// with the numbers in the text. A changed field order has to be changed here too.
std::vector<int> Values(const colony::Parameters& p) {
  return {p.BugLifeSpan,    p.CubLifeSpan,     p.SlaveLifeSpan,   p.HunterLifeSpan,
          p.SlaveMatureAge, p.HunterMatureAge, p.SlaveGestation,  p.HunterGestation,
          p.SlaveLitter,    p.HunterLitter,    p.HunterSightRange};
}

// A leading $ means hexadecimal, read as a 32-bit pattern, so $FFFFFFFF is -1. Leading zeros do
// not count towards the size: 28 digits pass if the value fits, while $0000000100000000 needs 33
// bits and fails. Decimal numbers must fit the signed 32-bit range.
TEST(Tokens, OneTokenByTheRules) {
  const struct {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {{"300", true, 300},
               {"+7", true, 7},
               {"-12", true, -12},
               {"$64", true, 100},
               {"$ff", true, 255},
               {"$FFFFFFFF", true, -1},
               {"$000000064", true, 100},
               {"$00000000000000000000FFFFFFFF", true, -1},
               {"$0000000100000000", false, 0},
               {"2147483647", true, 2147483647},
               {"-2147483648", true, -2147483647 - 1},
               {"2147483648", false, 0},
               {"12x", false, 0},
               {"+", false, 0},
               {"-", false, 0},
               {"$", false, 0},
               {"$1G", false, 0},
               {"word", false, 0},
               {"1.5", false, 0},
               {"+-1", false, 0},
               {"$123456789", false, 0}};
  for (const auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(platform::ParseIntegerToken(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(Tokens, ReaderKeepsTheLow16BitsAndStopsAtCode26) {
  // The control character 1 separates tokens just as blanks do. Character 26 ends the text, so the
  // 99 behind it is never returned, and asking again gives the end once more.
  platform::TokenReader r(" \t65541\r\n32768 \x01-1\x1a 99");
  EXPECT_EQ(r.Next().value, 5);       // 2^16 + 5
  EXPECT_EQ(r.Next().value, -32768);  // 2^15
  EXPECT_EQ(r.Next().value, -1);
  EXPECT_EQ(r.Next().status, platform::TokenStatus::kEnd);
  EXPECT_EQ(r.Next().status, platform::TokenStatus::kEnd);
}

// The text handed over in pieces, as a file is read: the same tokens wherever the pieces
// break, and the text after the last token asked for is never asked for.
TEST(Tokens, ReadInPiecesTheyAreTheTokensOfTheWholeText) {
  // Longer than the largest piece of 65536 characters, so the token spans several reads even
  // there. Its many leading zeros must not change the value 42.
  const std::string long_token = std::string(200000, '0') + "42";
  const std::string texts[] = {
      " \t65541\r\n32768 \x01-1\x1a 99",
      "500 500 1200 600 75 150 200 100 20 3 40",
      long_token + " -" + std::string(70000, '0') + "7 $" + std::string(9, '0') + "64",
      "12 $12g 5",
      std::string(100000, ' ') + "9" + std::string(100000, '\n'),
      "",
  };
  // Pieces of one character break every longer token at each possible place, 7 breaks them
  // unevenly, and 65536 splits only the long texts.
  for (const std::string& text : texts)
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      std::size_t at = 0;
      // A source copies at most size characters into the buffer and returns how many it wrote; 0
      // means the text is used up. The position lives outside the lambda, so each call goes on
      // where the last one stopped.
      platform::TokenReader pieces([&](char* buffer, std::size_t size) {
        const std::size_t n = std::min({piece, size, text.size() - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return n;
      });
      platform::TokenReader whole(text);
      for (int i = 0; i < 6; ++i) {
        const platform::Token a = whole.Next(), b = pieces.Next();
        EXPECT_EQ(a.status, b.status) << text.substr(0, 40) << " in pieces of " << piece;
        EXPECT_EQ(a.value, b.value) << text.substr(0, 40) << " in pieces of " << piece;
        // Nothing is compared beyond the end or a bad token: "12 $12g 5" stops at its second
        // token.
        if (a.status != platform::TokenStatus::kNumber) break;
      }
    }
  // Eleven values and a megabyte after them: one piece is all that is read.
  const std::string file = "500 500 1200 600 75 150 200 100 20 3 40 " + std::string(1 << 20, ' ');
  std::size_t asked = 0;
  platform::TokenReader reader([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, file.size() - asked);
    std::copy_n(file.data() + asked, n, buffer);
    asked += n;
    return n;
  });
  int error = -1;
  EXPECT_EQ(colony::ParseParameters(reader, error).HunterSightRange, 40);
  EXPECT_EQ(error, 0);
  EXPECT_LE(asked, std::size_t{1} << 16);
}

TEST(Parameters, LayoutOfTheElevenNumbersDoesNotMatter) {
  const std::vector<int> expected{300, 200, 500, 400, 50, 100, 60, 80, 3, 2, 40};
  for (const char* text :
       {"300 200 500 400\n50 100 60 80\n3 2 40\n", "300 200 500 400 50 100 60 80 3 2 40",
        "300\n200\n500\n400\n50\n100\n60\n80\n3\n2\n40\n",
        "\n\n  300\t200 500 400\r\n50 100 60 80\r\n3 2 40 and anything after\n"}) {
    // Starts at -1 so that the 0 expected below must have been written by the parser, also when it
    // succeeds.
    int error = -1;
    EXPECT_EQ(Values(colony::ParseParameters(text, error)), expected) << text;
    EXPECT_EQ(error, 0);
  }
}

TEST(Parameters, AnEarlyEndLeavesTheRestAtZeroWithoutError) {
  int error = -1;
  // Nine numbers fill the fields up to SlaveLitter; HunterLitter and HunterSightRange stay 0. An
  // empty text is the extreme case and leaves all eleven at 0.
  const auto p = colony::ParseParameters("1 2 3 4 5 6 7 8 9", error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Values(p), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}));
  EXPECT_EQ(Values(colony::ParseParameters("", error)), std::vector<int>(11, 0));
}

// The bad token stands in fifth, first and eleventh place, so the last value needed is checked
// too. Text after the eleventh number is not examined, as the layout test shows.
TEST(Parameters, ABadTokenIsError106) {
  for (const char* text :
       {"300 200 500 400 word 100 60 80 3 2 40", "12x", "1 2 3 4 5 6 7 8 9 10 $"}) {
    int error = 0;
    colony::ParseParameters(text, error);
    EXPECT_EQ(error, 106) << text;
  }
}

class ParameterFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's
    // directories. The removal that follows clears anything left by an earlier process with the
    // same id.
    root = fs::path(testing::TempDir()) / ("drive_c_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  // Creates missing parent directories with the spelling given and replaces an existing file. The
  // stream is a temporary, so the text is flushed and the file closed before the function returns.
  void Write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  }
  // Turns the outcome of ReadParameters into a number: the code of the Halt it threw, or 0 if it
  // returned. Other exceptions pass through and fail the test.
  int HaltCode() {
    try {
      colony::ReadParameters(root.string());
    } catch (const platform::Halt& halt) {
      return halt.Code();
    }
    return 0;
  }
  fs::path root;
};

TEST_F(ParameterFile, FoundWhateverTheCaseOfItsComponents) {
  Write("Apps/MSOffice/ACCESS/AntData.DAT", "1 2 3 4 5 6 7 8 9 10 11");
  const auto p = colony::ReadParameters(root.string());
  EXPECT_EQ(p.HunterSightRange, 11);
}

// Each step starts from the tree left by the step before, so their order matters. A missing or
// unusable directory on the way gives 3, a missing file in an existing directory 2, and an entry
// that cannot be opened as a file 5.
TEST_F(ParameterFile, FailuresEndTheRunWithTheirErrorNumber) {
  EXPECT_EQ(HaltCode(), 3);  // no apps directory
  fs::create_directories(root / "apps/msoffice/access");
  EXPECT_EQ(HaltCode(), 2);  // directories there, no file
  fs::create_directories(root / "apps/msoffice/access/antdata.dat");
  EXPECT_EQ(HaltCode(), 5);  // a directory where the file should be cannot be opened
  // The directory has to go before Write can create a file of the same name.
  fs::remove(root / "apps/msoffice/access/antdata.dat");
  Write("apps/msoffice/access/antdata.dat", "1 2 3 4 5 6 7 8 9 10 12x");
  EXPECT_EQ(HaltCode(), 106);
  Write("apps/msoffice/access/antdata.dat", "1 2 3 4 5 6 7 8 9 10 11");
  EXPECT_EQ(HaltCode(), 0);
  fs::remove_all(root / "apps/msoffice");
  std::ofstream(root / "apps/msoffice") << "a file, not a directory";
  EXPECT_EQ(HaltCode(), 3);
}

TEST_F(ParameterFile, AMissingDriveIsPathNotFound) {
  try {
    colony::ReadParameters((root / "no-such-drive").string());
    // Reached only if no Halt was thrown, which would otherwise let the test pass unnoticed.
    FAIL();
  } catch (const platform::Halt& halt) {
    EXPECT_EQ(halt.Code(), 3);
    EXPECT_NE(halt.Report().find("no-such-drive"), std::string::npos);
  }
}

TEST_F(ParameterFile, AnUnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  Write("apps/msoffice/access/antdata.dat", "1 2 3 4 5 6 7 8 9 10 11");
  // Clean-up still works, since deleting a file depends on the rights of its directory and not on
  // its own.
  fs::permissions(root / "apps/msoffice/access/antdata.dat", fs::perms::none);
  EXPECT_EQ(HaltCode(), 5);
}

TEST(Parameters, TheShippedFileHoldsTheFixedValues) {
  // If the file cannot be opened the text is empty, which parses to eleven zeros with error 0, so
  // only the comparison of the values can show it.
  const auto text = [] {
    std::ifstream in(COLONY_SHIPPED_PARAMETERS);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  int error = -1;
  EXPECT_EQ(Values(colony::ParseParameters(text, error)), Values(colony::kFixedParameters));
  EXPECT_EQ(error, 0);
}

}  // namespace
