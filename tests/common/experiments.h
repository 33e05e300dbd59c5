// What the end-to-end tests of experiment runs share: reading a statistics file back, asking
// ffprobe and ffmpeg (Debian's ffmpeg package) about a recorded video, listing what a run left.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct StatsTable {
  std::map<std::string, std::string> notes;  // "# key value" lines
  std::string columns;                       // the header row
  std::vector<std::vector<long long>> rows;
  // The value of `column` in row `row`; fails the test when there is no such column.
  long long At(std::size_t row, const std::string& column) const;
};
StatsTable ReadStats(const std::string& path);

// The "# key value" lines of an output (a statistics file, a summary in a file), in order.
std::vector<std::pair<std::string, std::string>> ReadNotes(const std::string& text);
// The notes of `text` but those that tell two runs of one seed and setup apart: when and as what
// command each was started, and how long it took.
std::vector<std::pair<std::string, std::string>> NotesOfTheRun(const std::string& text);
// `text` without its "# key value" lines: a summary's table alone.
std::string WithoutNotes(const std::string& text);
// The table of `text` (WithoutNotes) with each row's last field, its wall time, which no two
// runs share, as "W" once it is a number of seconds (any other last field fails the test).
std::string WithoutWallTimes(const std::string& text);

struct VideoInfo {
  std::string codec;
  int width = 0, height = 0;
  long long frames = 0;  // counted by decoding
};
VideoInfo ProbeVideo(const std::string& path);
// A video's tags as ffprobe reads them, by lower-case key (WebM's are upper case); a GIF's
// comment block as its "comment".
std::map<std::string, std::string> VideoTags(const std::string& path);

// The last frame of `video` as RGB bytes, decoded in `dir`.
std::string LastFrame(const std::string& video, const std::string& dir);
// The palette indices of the PNG at `path` (a snapshot); fails the test when it cannot be read.
std::vector<std::uint8_t> Picture(const std::string& path);
// A picture of palette indices as the RGB bytes of the screen's palette.
std::string ToRgb(const std::vector<std::uint8_t>& indices);

// The names in `dir`, sorted.
std::vector<std::string> Names(const std::string& dir);

}  // namespace testing_support
