// Pictures of the screen as indexed-colour PNG files written without a compression library.
// The same picture as WritePng (8-bit palette indices, the standard 16-colour palette) in zlib
// "stored" blocks, so about 300 KB; the browser build, which has no libpng, writes its pictures
// with it, and the native tests check it against libpng's reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "run/provenance.h"

namespace run {

// The whole PNG file of `screen`, with a text chunk of each of `text` before its data, as
// WritePng writes them (run/png.h).
std::vector<std::uint8_t> EncodeStoredPng(const platform::Screen& screen, const Notes& text = {});

// Writes EncodeStoredPng(screen, text) to `path`; false with `error` set when it cannot be
// written.
bool WriteStoredPng(const platform::Screen& screen, const std::string& path, std::string& error,
                    const Notes& text = {});

}  // namespace run
