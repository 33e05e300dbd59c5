// The browser build's WritePng: there is no libpng there, so the picture is the same indexed PNG
// in stored (uncompressed) blocks. ReadPng is not in that build; only the native tests read.
#include "run/png.h"
#include "run/png_stored.h"

namespace run {

bool WritePng(const platform::Screen& screen, const std::string& path, std::string& error,
              const Notes& text) {
  return WriteStoredPng(screen, path, error, text);
}

}  // namespace run
