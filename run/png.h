// Pictures of the screen as indexed-colour PNG files.
// Each pixel's palette index in the file is its colour index on the screen, with the standard
// 16-colour palette, so a picture can be read back exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "run/provenance.h"

namespace run {

// Writes `screen` to `path`, whole or not at all (see OutputFile); false with `error` set when
// the file cannot be written, and then a file that was there keeps its contents. Each of `text`
// is a text chunk before the picture's data (see TextChunkIsAscii).
bool WritePng(const platform::Screen& screen, const std::string& path, std::string& error,
              const Notes& text = {});

// Reads an 8-bit indexed PNG of the screen's size; false with `error` set otherwise. `text`, when
// given, gets its text chunks in file order.
bool ReadPng(const std::string& path, std::vector<std::uint8_t>& indices, std::string& error,
             Notes* text = nullptr);

// A note's chunk: tEXt when its value is plain ASCII, else iTXt (UTF-8), as the tEXt chunk's
// Latin-1 would misread the command line's UTF-8 names. Control characters are written as \xNN
// (OneLine) either way, as in the other outputs.
bool TextChunkIsAscii(std::string_view value);

}  // namespace run
