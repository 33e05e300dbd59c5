// The eleven life parameters and the parameter file they are read from.
// The file is plain text: eleven integer tokens, read in three groups (1-4, 5-8, 9-11); any
// failure ends the run (Halt) with the I/O error number as exit code, before anything else
// of the run has happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class TokenReader;
}  // namespace platform

namespace colony {

struct Parameters {
  std::int16_t BugLifeSpan = 0;
  std::int16_t CubLifeSpan = 0;
  std::int16_t SlaveLifeSpan = 0;
  std::int16_t HunterLifeSpan = 0;
  std::int16_t SlaveMatureAge = 0;
  std::int16_t HunterMatureAge = 0;
  std::int16_t SlaveGestation = 0;
  std::int16_t HunterGestation = 0;
  std::int16_t SlaveLitter = 0;
  std::int16_t HunterLitter = 0;
  std::int16_t HunterSightRange = 0;
};

// The eleven by name, in the file's order.
struct ParameterField {
  std::string_view name;
  std::int16_t Parameters::*field;
};
inline constexpr ParameterField kParameterFields[] = {
    {"BugLifeSpan", &Parameters::BugLifeSpan},
    {"CubLifeSpan", &Parameters::CubLifeSpan},
    {"SlaveLifeSpan", &Parameters::SlaveLifeSpan},
    {"HunterLifeSpan", &Parameters::HunterLifeSpan},
    {"SlaveMatureAge", &Parameters::SlaveMatureAge},
    {"HunterMatureAge", &Parameters::HunterMatureAge},
    {"SlaveGestation", &Parameters::SlaveGestation},
    {"HunterGestation", &Parameters::HunterGestation},
    {"SlaveLitter", &Parameters::SlaveLitter},
    {"HunterLitter", &Parameters::HunterLitter},
    {"HunterSightRange", &Parameters::HunterSightRange},
};

// How many values each of the file's three groups holds (one line each in the shipped file).
inline constexpr int kParameterGroups[] = {4, 4, 3};

// The values of the fixed-parameter build, also shipped as the default parameter file.
constexpr Parameters kFixedParameters{500, 500, 1200, 600, 75, 150, 200, 100, 20, 3, 40};

// The file name the colony asks for, in its drive-letter form.
inline constexpr std::string_view kParameterFileName = R"(c:\apps\msoffice\access\antdata.dat)";

// Maps a drive-letter path onto this machine: drive C: is `drive_c`, backslashes separate
// components and each component is matched without regard to case (an exact match first). Sets
// `error` to the path-not-found or file-not-found error number when a directory or the file is
// missing, else 0; the result is the mapped path as far as it was found.
std::string MapDosPath(std::string_view dos_path, const std::string& drive_c, int& error);

// Reads the eleven values from `text` by the token rules; on a bad token sets `error` to the
// invalid-number error (106) and leaves the rest of that token's group at 0, else 0.
Parameters ParseParameters(std::string_view text, int& error);
// The same from `reader`, which is asked for no more than the eleventh token (or the first bad
// one): what follows in a file is never read.
Parameters ParseParameters(platform::TokenReader& reader, int& error);

// Opens, reads and checks the parameter file; throws Halt with the error number on failure.
Parameters ReadParameters(const std::string& drive_c);
// The same for a file at `path` on this machine (--params): the same token rules, error
// numbers and reports, 3 when a directory of the path is missing and 2 when the file is.
Parameters ReadParameterFile(const std::string& path);

}  // namespace colony
