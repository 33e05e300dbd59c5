/*
 * Assembles the manifest as one string, appended section by section in a fixed order, so the
 * output depends only on the tables it reads. Scalars are converted in place, lists are walked
 * with a loop that separates and then appends each item, and the column lists come from
 * platform::JsonColumns. No JSON writer checks the nesting: every bracket and brace opened in one
 * literal has to be closed in a later one.
 */
#include "schema/manifest.h"

#include <cstdio>
#include <limits>
#include <string_view>

#include "colony/fields.h"
#include "colony/parameters.h"
#include "colonyfix/rules.h"
#include "forage/run.h"
#include "forage/simulation.h"
#include "platform/halt.h"
#include "platform/heap.h"
#include "platform/io_error.h"
#include "platform/screen.h"
#include "platform/tokens.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/program.h"
#include "run/run_context.h"
#include "run/watch.h"

namespace schema {

namespace {

struct ExitCode {
  int code;
  std::string_view meaning;
};

// What each exit code of the programs stands for, in the words a person is shown.
constexpr ExitCode kExitCodes[] = {
    {0, "the run ended normally"},
    {1, "the graphics screen could not be opened"},
    {platform::kIoFileNotFound, "the parameter file is missing"},
    {platform::kIoPathNotFound, "a directory of the parameter file is missing"},
    {platform::kIoAccessDenied, "the parameter file cannot be opened"},
    {run::kUsageExit, "a bad command line"},
    {run::kBadCheckpointExit, "the file is no checkpoint of this program"},
    {run::kNoCheckpointExit, "the checkpoint cannot be read"},
    {platform::kOutOfMemoryExit, "the machine has not the memory for the run"},
    {run::kCannotWriteExit, "an output could not be written"},
    {platform::kInvalidNumericFormat, "a bad number"},
    {platform::kHeapOverflowExit, "the heap is exhausted"},
};

// A comma before every item of a list but its first.
void Separate(std::string& out) {
  // The last character tells whether an item came before: after '[' nothing is added, after "[4" a
  // comma is. So it must run right after the list is opened and before each item is appended, on a
  // string that is not empty.
  if (out.back() != '[') out += ',';
}

// Nothing is escaped, so the text must hold no quote, backslash or control character for the
// result to be valid JSON.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::string ManifestJson() {
  std::string out = "{\"format\":1,\"programs\":[" + Quoted(colony::kColonyProgram.name) + "," +
                    Quoted(colonyfix::kProgram.name) + "," + Quoted(forage::kProgramName) + "]";

  out += ",\"parameters\":[";
  for (const colony::ParameterField& f : colony::kParameterFields) {
    Separate(out);
    // The range is that of a 16-bit integer, the same for each parameter; the shipped value is
    // read from kFixedParameters through the field's member pointer.
    out += "{\"name\":" + Quoted(f.name) +
           ",\"min\":" + std::to_string(std::numeric_limits<std::int16_t>::min()) +
           ",\"max\":" + std::to_string(std::numeric_limits<std::int16_t>::max()) +
           ",\"shipped\":" + std::to_string(colony::kFixedParameters.*f.field) + "}";
  }
  out += "],\"parameter_lines\":[";
  for (const int n : colony::kParameterGroups) {
    Separate(out);
    out += std::to_string(n);
  }
  out += "]";

  out += ",\"columns\":{\"stats\":" + platform::JsonColumns<colony::TickRow>(colony::kStatsFields) +
         ",\"summary\":" + platform::JsonColumns<colony::SummaryRecord>(colony::kSummaryFields) +
         ",\"run\":" + platform::JsonColumns<run::RunEnd>(run::kRunFields) +
         ",\"individual\":" + platform::JsonColumns<colony::Individual>(colony::kIndividualFields) +
         ",\"forager\":" + platform::JsonColumns<forage::ForagerView>(forage::kForagerFields) + "}";

  out += ",\"palette\":[";
  for (std::size_t i = 0; i < platform::kPalette.size(); ++i) {
    // Two quotes, the hash, six digits and the terminating zero take 10 of the 16 bytes; the zero
    // padding keeps small values at six digits, so 0 gives "#000000".
    char colour[16];
    std::snprintf(colour, sizeof colour, "\"#%06X\"", static_cast<unsigned>(platform::kPalette[i]));
    Separate(out);
    out += colour;
  }
  out += "],\"speed_caps\":[";
  for (const std::int64_t cap : run::kSpeedCaps) {
    Separate(out);
    out += std::to_string(cap);
  }
  out += "],\"exit_codes\":[";
  for (const ExitCode& e : kExitCodes) {
    Separate(out);
    out += "{\"code\":" + std::to_string(e.code) + ",\"meaning\":" + Quoted(e.meaning) + "}";
  }
  out += "],\"checkpoint\":{\"magic\":" + Quoted(run::kCheckpointMagic) +
         ",\"format\":" + std::to_string(run::kCheckpointFormat) + "}";
  // The colony's capacity is divided down from bytes to KiB, while forage's stays in bytes, as its
  // key says. The last literal closes both this object and the whole manifest.
  out += ",\"heap_kib\":{\"min\":1,\"max\":" + std::to_string(run::kMaxHeapKib) +
         ",\"colony\":" + std::to_string(platform::Heap::kDefaultCapacity / 1024) +
         ",\"forage_bytes\":" + std::to_string(forage::kHeapBytes) + "}}";
  return out;
}

}  // namespace schema
