// Pictures of the screen as indexed-colour PNG files.
// Each pixel's palette index in the file is its colour index on the screen, with the standard
// 16-colour palette, so a picture can be read back exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace run {

// Writes `screen` to `path`, whole or not at all (see OutputFile); false with `error` set when
// the file cannot be written, and then a file that was there keeps its contents.
bool WritePng(const platform::Screen& screen, const std::string& path, std::string& error);

// Reads an 8-bit indexed PNG of the screen's size; false with `error` set otherwise.
bool ReadPng(const std::string& path, std::vector<std::uint8_t>& indices, std::string& error);

}  // namespace run
