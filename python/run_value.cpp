/*
 * Decodes a checkpoint from bytes held by Python, turning a refusal of its content into a Halt
 * that the module translates to a Python exception, and joins docstring parts.
 */
#include "python/run_value.h"

#include <algorithm>
#include <vector>

#include "platform/halt.h"

namespace colonysim {

run::Checkpoint CheckpointOfBytes(py::handle data, std::span<const std::string_view> programs,
                                  std::string_view which) {
  // A copy: the Python buffer is already released when decoding starts.
  const std::vector<std::uint8_t> bytes = BytesOf(data, "data");
  run::Checkpoint checkpoint;
  try {
    checkpoint = run::DecodeCheckpoint(bytes);
  } catch (const run::BadCheckpoint& bad) {
    throw platform::Halt(run::kBadCheckpointExit,
                         std::string("cannot resume from the bytes: ") + bad.what());
  }
  // The program's name is known only once decoding, CRC check and inflation included, has
  // succeeded.
  if (std::find(programs.begin(), programs.end(), checkpoint.program) == programs.end())
    throw platform::Halt(run::kBadCheckpointExit, "cannot resume from the bytes: a checkpoint of " +
                                                      checkpoint.program + ", not of " +
                                                      std::string(which));
  return checkpoint;
}

std::string Doc(std::string_view text, std::initializer_list<std::string_view> sections) {
  std::string doc(text);
  // "a" with sections "b" and "c" gives "a\n\nb\n\nc"; without sections the text stays as it is.
  for (std::string_view s : sections) {
    doc += "\n\n";
    doc += s;
  }
  return doc;
}

}  // namespace colonysim
