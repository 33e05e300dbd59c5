// The colony programs' runs in Python (colonysim.Simulation, colonysim.ensemble) and what their
// results are made of: the statistics file's rows as DataFrames, summaries as dicts, each value
// as the programs write it, built from the records' tables of fields (colony/fields.h).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colony/program.h"
#include "colony/simulation.h"

namespace colonysim {

namespace py = pybind11;

// The statistics rows as a DataFrame with the statistics file's columns (kStatsFields), low_memory
// bool and the others int64; indexed by tick, or led by a `seed` column when `seeds` gives the
// seed of each row (a RangeIndex then, the tick a column: a tidy table of many runs).
py::object StatsFrame(const std::vector<colony::TickRow>& rows,
                      const std::vector<std::uint64_t>* seeds = nullptr);

// The run a Simulation starts with.
colony::Setup SetupOf(const colony::Program& program, py::handle seed, py::handle params,
                      py::handle heap_kib);

}  // namespace colonysim
