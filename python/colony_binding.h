// The colony programs' runs in Python (colonysim.Simulation, colonysim.ensemble) and what their
// results are made of: the statistics file's rows as DataFrames of integers, summary rows as
// dicts and DataFrames, each value as the programs write it.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "colony/program.h"
#include "colony/simulation.h"

namespace colonysim {

namespace py = pybind11;

// The statistics file's row of one tick, its columns in the file's order.
using StatsRow = std::array<std::int64_t, 13>;
StatsRow StatsRowOf(const colony::TickRow& row);
// The statistics file's column names.
const std::vector<std::string>& StatsColumns();

// The rows as a DataFrame with the statistics file's columns, every one int64; led by a
// `seed` column when `seeds` gives the seed of each row.
py::object StatsFrame(const std::vector<StatsRow>& rows,
                      const std::vector<std::uint64_t>* seeds = nullptr);

// A summary row (colony::kSummaryColumns) as a dict: integers, None where the row is empty.
py::dict SummaryDict(const std::string& row);
// Summary rows of runs that ended (the summary columns, then end and wall_s) as a DataFrame:
// int64 columns (the seed uint64 when one passes int64), the died-out ticks as pandas' nullable
// Int64, missing where the row is empty, end as text and wall_s as float64.
py::object SummaryFrame(const std::vector<std::string>& rows);

// The run a Simulation starts with.
colony::Setup SetupOf(const colony::Program& program, py::handle seed, py::handle params,
                      py::handle heap_kib);

}  // namespace colonysim
