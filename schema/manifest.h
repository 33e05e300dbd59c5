// The build's manifest: the facts that the page and the tools beside the programs would otherwise
// copy (columns, parameters and their ranges, the palette, the speed caps, the exit codes, the
// checkpoint file's header, the heap's bounds), written by the build from the tables the
// programs themselves use, as one JSON object:
//
//   {"format": 1,                       this layout; a change that breaks a reader raises it
//    "programs": ["colony", "colonyfix", "forage"],
//    "parameters": [{"name": "BugLifeSpan", "min": -32768, "max": 32767, "shipped": 500}, ...],
//                                        the parameter file's order
//    "parameter_lines": [4, 4, 3],      how many values each line of the file holds
//    "columns": {"stats": [...], "summary": [...], "run": [...], "individual": [...],
//                "forager": [...]},     each [{"name": "tick", "type": "int64"}, ...] in order,
//                                        with "group" for a field a JSON record nests
//                                        (types: int64 uint64 bool Int64 str float64)
//    "palette": ["#000000", ...],       the sixteen colours by index
//    "speed_caps": [1, 5, ...],         steps per second; above the last comes flat out
//    "exit_codes": [{"code": 0, "meaning": "the run ended normally"}, ...],
//    "checkpoint": {"magic": "COLONYCK", "format": 1},
//    "heap_kib": {"min": 1, "max": 65536, "colony": 768, "forage_bytes": N}}
//
// The summary rows the programs put out are the "summary" columns, then the "run" columns.
#pragma once

#include <string>

namespace schema {

// The manifest, on one line.
std::string ManifestJson();

}  // namespace schema
