// A recording's provenance (run/provenance.h) as its container keeps it. MP4 and WebM hold it as
// metadata tags, which ffmpeg writes: those of the run's start as the video is made, and the
// whole set, with how the run ended, by copying the finished video's streams once more (no
// frame is encoded again). A GIF has no tags: it gets one comment block of "key value" lines.
#pragma once

#include <string>
#include <vector>

#include "run/provenance.h"

namespace run {

// ffmpeg's arguments that give the video `container` ("mp4", "webm", "gif") the tags of
// `notes`; none for a GIF, whose muxer keeps none.
std::vector<std::string> MetadataArguments(const std::string& container, const Notes& notes);

// Gives the finished video at `path` (a temporary file, not yet in place) all of `notes`: a
// comment block before a GIF's trailer, or a stream copy of an MP4 or WebM with the tags, which
// replaces the file. False, with `error` as one line, when it could not: the video is then left
// as it was.
bool AddVideoNotes(const std::string& container, const std::string& path, const Notes& notes,
                   std::string& error);

}  // namespace run
