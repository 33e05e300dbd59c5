/*
 * Turns what a run leaves behind into values a test can compare. Text outputs are read line by
 * line, with a leading "# " marking a note and the other lines forming the table; videos go
 * through ffprobe or ffmpeg as child processes, whose output is then parsed. Failed checks here
 * are mostly non-fatal gtest expectations, so a helper carries on and may return an empty or
 * partial value after reporting the failure.
 */
#include "common/experiments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/process.h"
#include "platform/screen.h"
#include "run/png.h"

namespace testing_support {

namespace fs = std::filesystem;

// Counts through the header names until one matches and uses that position in the row: with
// columns "tick,bugs", asking for "bugs" reads field 1. A row index past the end, or a row shorter
// than the header, throws from at().
long long StatsTable::At(std::size_t row, const std::string& column) const {
  std::stringstream names(columns);
  std::string name;
  for (std::size_t i = 0; std::getline(names, name, ','); ++i)
    if (name == column) return rows.at(row).at(i);
  ADD_FAILURE() << "no column " << column << " in " << columns;
  return 0;
}

// The first line that is not a note becomes the header and later ones become rows. A file that
// cannot be opened gives an empty table and no failure here, and a repeated note key keeps its
// last value.
StatsTable ReadStats(const std::string& path) {
  StatsTable table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      // For "# seed 3" the space is found at 6, so the key is the 4 characters from 2, "seed", and
      // the value is "3". With no second space, npos - 2 is still a huge length, so the rest of
      // the line becomes the key.
      const auto space = line.find(' ', 2);
      table.notes[line.substr(2, space - 2)] =
          space == std::string::npos ? "" : line.substr(space + 1);
    } else if (table.columns.empty()) {
      table.columns = line;
    } else {
      // Fields must start with an integer: stoll throws on text or an empty field, and reads
      // "1.250" as 1.
      std::vector<long long> row;
      std::stringstream fields(line);
      std::string field;
      while (std::getline(fields, field, ',')) row.push_back(std::stoll(field));
      table.rows.push_back(std::move(row));
    }
  }
  return table;
}

// Unlike the map in StatsTable, the list keeps the order of the notes and any repeated key, so
// comparing two lists also compares their order.
std::vector<std::pair<std::string, std::string>> ReadNotes(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> notes;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("# ")) continue;
    const auto space = line.find(' ', 2);
    notes.emplace_back(line.substr(2, space - 2),
                       space == std::string::npos ? "" : line.substr(space + 1));
  }
  return notes;
}

std::vector<std::pair<std::string, std::string>> NotesOfTheRun(const std::string& text) {
  auto notes = ReadNotes(text);
  std::erase_if(notes, [](const auto& n) {
    return n.first == "started" || n.first == "command" || n.first == "wall_s";
  });
  return notes;
}

std::string WithoutNotes(const std::string& text) {
  std::string table;
  std::stringstream lines(text);
  // Each kept line gets a newline, so texts that differ only in a missing final newline come out
  // equal.
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("# ")) table += line + "\n";
  return table;
}

std::string WithoutWallTimes(const std::string& text) {
  std::string table;
  std::stringstream lines(WithoutNotes(text));
  for (std::string line; std::getline(lines, line);) {
    // "3,400,1.250" becomes "3,400,W". A line without a comma is all last field: npos + 1 wraps to
    // 0, the kept prefix is empty and the line becomes "W". The header, ending in wall_s, is left
    // alone.
    const std::size_t comma = line.rfind(',');
    const std::string last = comma == std::string::npos ? line : line.substr(comma + 1);
    if (last != "wall_s") {
      EXPECT_TRUE(std::regex_match(last, std::regex("[0-9]+\\.[0-9]{3}"))) << line;
      line = line.substr(0, comma + 1) + "W";
    }
    table += line + "\n";
  }
  return table;
}

VideoInfo ProbeVideo(const std::string& path) {
  ProcessSpec spec;
  // StartProcess uses execv, which does not search PATH, so env is run by its full path and finds
  // ffprobe.
  spec.argv = {"/usr/bin/env",
               "ffprobe",
               "-v",
               "error",
               "-count_frames",
               "-select_streams",
               "v:0",
               "-show_entries",
               "stream=codec_name,width,height,nb_read_frames",
               "-of",
               "default=noprint_wrappers=1",
               path};
  // The child runs in the video's own directory, where its output is captured too, so path has to
  // be absolute to still name the file after the chdir.
  spec.cwd = fs::path(path).parent_path().string();
  const ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  VideoInfo info;
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") info.codec = value;
    if (key == "width") info.width = std::stoi(value);
    if (key == "height") info.height = std::stoi(value);
    if (key == "nb_read_frames") info.frames = std::stoll(value);
  }
  return info;
}

std::map<std::string, std::string> VideoTags(const std::string& path) {
  ProcessSpec spec;
  spec.argv = {"/usr/bin/env", "ffprobe", "-v",   "error", "-show_entries",
               "format_tags",  "-of",     "json", path};
  spec.cwd = fs::path(path).parent_path().string();
  const ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The "tags" object's "key": "value" lines, JSON's escapes of \\, \" and \n undone.
  std::map<std::string, std::string> tags;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // A tag line holds a quoted key and a quoted value, so lines that only open an object are
    // skipped. In "TITLE": "a" with its quotes, q1 is 0 and q2 is 6; the key is the 5 characters
    // from 1 and the value starts at 10, ending before the last quote.
    const auto q1 = line.find('"'), q2 = line.find("\": \"");
    if (q1 == std::string::npos || q2 == std::string::npos) continue;
    std::string key = line.substr(q1 + 1, q2 - q1 - 1), value;
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string raw = line.substr(q2 + 4, line.rfind('"') - q2 - 4);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // The backslash and the character after it are consumed together, so an escaped backslash
      // followed by the letter n does not read as a newline.
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        ++i;
        value += raw[i] == 'n' ? '\n' : raw[i];
      } else {
        value += raw[i];
      }
    }
    tags[key] = value;
  }
  return tags;
}

std::string LastFrame(const std::string& video, const std::string& dir) {
  const std::string frames = dir + "/frames.rgb";
  ProcessSpec spec;
  // Passed through: one decoded frame per stored frame, none repeated to fill a frame rate.
  spec.argv = {"/usr/bin/env", "ffmpeg", "-v",       "error",    "-i",    video, "-fps_mode",
               "passthrough",  "-f",     "rawvideo", "-pix_fmt", "rgb24", frames};
  spec.cwd = dir;
  const ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string all = ReadFile(frames);
  // Removed once it is in memory, so that a later listing of the directory does not show it.
  fs::remove(frames);
  // Raw rgb24 has no headers, so frames lie end to end and the last 640 * 480 * 3 = 921600 bytes
  // are the last frame. Less output than that gives an empty string.
  const std::size_t frame = 640 * 480 * 3;
  return all.size() < frame ? "" : all.substr(all.size() - frame);
}

std::vector<std::uint8_t> Picture(const std::string& path) {
  std::vector<std::uint8_t> picture;
  std::string error;
  EXPECT_TRUE(run::ReadPng(path, picture, error)) << path << ": " << error;
  return picture;
}

std::string ToRgb(const std::vector<std::uint8_t>& indices) {
  std::string rgb;
  rgb.reserve(indices.size() * 3);
  for (std::uint8_t p : indices) {
    // The mask keeps the index within 0 to 15. Each cast to char keeps the low eight bits, so
    // 0x123456 gives the bytes 0x12, 0x34 and 0x56.
    const std::uint32_t c = platform::kPalette[p & 15];
    rgb += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
  }
  return rgb;
}

// Directory iteration has no fixed order, so sorting is what lets a test compare with a literal
// list. Subdirectories are named but not entered.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
