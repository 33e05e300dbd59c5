// The colony's records as tables of fields, each the one place its columns are named: the
// statistics row of a tick (--stats, Simulation.stats, the page's chart), the summary of a run
// (--summary, --runs, summary(), ensemble()) and the inspector's record of one individual
// (--inspect, a click, inspect()). Their writers, the Python frames and the build's manifest
// all read these; a column is added here, in one line, and nowhere else.
#pragma once

#include "colony/inspect.h"
#include "colony/run_summary.h"
#include "colony/simulation.h"
#include "platform/fields.h"

namespace colony {

namespace fields {

using platform::Bool;
using platform::FieldType;
using platform::FieldValue;
using platform::Int;
using platform::Missing;
using platform::Text;
using platform::Unsigned;

template <std::size_t K>
FieldValue Live(const SummaryRecord& s) {
  return Int(s.live[K]);
}
template <std::size_t K>
FieldValue Peak(const SummaryRecord& s) {
  return Int(s.peak[K]);
}
template <std::size_t K>
FieldValue PeakTick(const SummaryRecord& s) {
  return Int(s.peak_tick[K]);
}
template <std::size_t K>
FieldValue DiedOut(const SummaryRecord& s) {
  return s.died_out[K] ? Int(*s.died_out[K]) : Missing();
}

}  // namespace fields

// The statistics file's row of a tick, in the file's order.
inline constexpr platform::Field<TickRow> kStatsFields[] = {
    {"tick", fields::FieldType::kInt, [](const TickRow& r) { return fields::Int(r.tick); }},
    {"year", fields::FieldType::kInt, [](const TickRow& r) { return fields::Int(r.year); }},
    {"day", fields::FieldType::kInt, [](const TickRow& r) { return fields::Int(r.day); }},
    {"bugs", fields::FieldType::kInt, [](const TickRow& r) { return fields::Int(r.counts.bugs); }},
    {"cubs", fields::FieldType::kInt, [](const TickRow& r) { return fields::Int(r.counts.cubs); }},
    {"slaves", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.counts.slaves); }},
    {"hunters", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.counts.hunters); }},
    {"total_alive", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.counts.Alive()); }},
    {"created", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.counts.created); }},
    {"kill_marks", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.counts.kill_marks); }},
    {"heap_free_units", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(static_cast<std::int64_t>(r.heap_free_units)); }},
    {"low_memory", fields::FieldType::kBool,
     [](const TickRow& r) { return fields::Bool(r.low_memory); }},
    {"skipped_creations", fields::FieldType::kInt,
     [](const TickRow& r) { return fields::Int(r.skipped_creations); }},
};

// The summary row of a run, in the row's order.
inline constexpr platform::Field<SummaryRecord> kSummaryFields[] = {
    {"seed", fields::FieldType::kUnsigned,
     [](const SummaryRecord& s) { return fields::Unsigned(s.seed); }},
    {"ticks", fields::FieldType::kInt, [](const SummaryRecord& s) { return fields::Int(s.ticks); }},
    {"bugs", fields::FieldType::kInt, &fields::Live<0>},
    {"cubs", fields::FieldType::kInt, &fields::Live<1>},
    {"slaves", fields::FieldType::kInt, &fields::Live<2>},
    {"hunters", fields::FieldType::kInt, &fields::Live<3>},
    {"peak_bugs", fields::FieldType::kInt, &fields::Peak<0>},
    {"peak_bugs_tick", fields::FieldType::kInt, &fields::PeakTick<0>},
    {"peak_cubs", fields::FieldType::kInt, &fields::Peak<1>},
    {"peak_cubs_tick", fields::FieldType::kInt, &fields::PeakTick<1>},
    {"peak_slaves", fields::FieldType::kInt, &fields::Peak<2>},
    {"peak_slaves_tick", fields::FieldType::kInt, &fields::PeakTick<2>},
    {"peak_hunters", fields::FieldType::kInt, &fields::Peak<3>},
    {"peak_hunters_tick", fields::FieldType::kInt, &fields::PeakTick<3>},
    {"bugs_died_out", fields::FieldType::kNullableInt, &fields::DiedOut<0>},
    {"cubs_died_out", fields::FieldType::kNullableInt, &fields::DiedOut<1>},
    {"slaves_died_out", fields::FieldType::kNullableInt, &fields::DiedOut<2>},
    {"hunters_died_out", fields::FieldType::kNullableInt, &fields::DiedOut<3>},
    {"created", fields::FieldType::kInt,
     [](const SummaryRecord& s) { return fields::Int(s.created); }},
    {"skipped_creations", fields::FieldType::kInt,
     [](const SummaryRecord& s) { return fields::Int(s.skipped_creations); }},
};

// What the inspector shows of one individual, in its JSON's order (the point it stands on is
// the inspection's, not the record's).
inline constexpr platform::Field<Individual> kIndividualFields[] = {
    {"kind", fields::FieldType::kText, [](const Individual& i) { return fields::Text(i.kind); }},
    {"id", fields::FieldType::kInt, [](const Individual& i) { return fields::Int(i.id); }},
    {"age", fields::FieldType::kInt, [](const Individual& i) { return fields::Int(i.age); }},
    {"life_span", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.life_span); }},
    {"mature_age", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.mature_age); }},
    {"gestation_count", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.gestation_count); }},
    {"gestation", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.gestation); }},
    {"mated", fields::FieldType::kBool, [](const Individual& i) { return fields::Bool(i.mated); }},
    {"fed", fields::FieldType::kBool, [](const Individual& i) { return fields::Bool(i.fed); }},
    {"target_x", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.target_x); }, "target"},
    {"target_y", fields::FieldType::kInt,
     [](const Individual& i) { return fields::Int(i.target_y); }, "target"},
    {"home_x", fields::FieldType::kNullableInt,
     [](const Individual& i) { return i.home ? fields::Int(i.home->first) : fields::Missing(); },
     "home"},
    {"home_y", fields::FieldType::kNullableInt,
     [](const Individual& i) { return i.home ? fields::Int(i.home->second) : fields::Missing(); },
     "home"},
};

}  // namespace colony
