// The comparison of benchmark runs: the headline figures of each run side
// by side, each run's ratio to the first (the base), and per subsystem the
// geometric mean of those ratios. Computed once by Compare; the text table
// (compare_text_writer.cpp), the JSON form (to_json), the charts
// (gnuplot_charts.h) and the HTML page (html_writer.h) all read it.
//
// Higher is better for every ratio: a rate's ratio is OTHER / BASE, a
// time's ratio is BASE / OTHER.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "results/model.h"

namespace marnoscope::results {

inline constexpr const char* kComparisonSchemaId = "marnoscope-comparison/1";

// One run's entry in one row: its median, or why it has none; and its ratio
// to the base where both have a positive value.
struct ComparedValue {
  std::optional<double> value;
  std::optional<double> ratio;
  std::string missing;     // why there is no value ("IO.t1 FAIL gle=5: access denied")
};

// One headline figure: a median of each run.
struct ComparedFigure {
  Subsystem subsystem = Subsystem::kCpu;
  std::string label;       // as shown: "CPU.t1", "CPU.t2 blocks", "MEM.ParaSep64.4A worker"
  std::string name;        // the figure's name as printed
  std::string quantity;    // which of its medians ("time", "bandwidth", ...)
  Unit unit = Unit::kMilliseconds;
  bool higherIsBetter = true;
  std::vector<ComparedValue> runs;  // one per compared run, the base first
};

// Per subsystem and run: the geometric mean of the run's ratios.
struct SubsystemMean {
  std::optional<double> mean;  // none where the run has no ratio in it
  int figures = 0;             // how many ratios went into the mean
};

struct SubsystemSummary {
  Subsystem subsystem = Subsystem::kCpu;
  std::vector<SubsystemMean> runs;
};

// A subsystem that no run has a figure of, although one tried (a FAIL
// line): why, per run.
struct UnmeasuredSubsystem {
  Subsystem subsystem = Subsystem::kIo;
  std::vector<std::string> reasons;  // one per compared run
};

struct ComparedRun {
  std::string source;
  RunKind kind = RunKind::kUnknown;
  bool cutShort = false;
};

struct Comparison {
  std::vector<ComparedRun> runs;           // the base first
  std::vector<ComparedFigure> figures;     // by subsystem: CPU, FILE, memory, IO
  std::vector<SubsystemSummary> summaries; // one per subsystem that has a figure
  std::vector<UnmeasuredSubsystem> unmeasured;
};

// The subsystems a comparison covers, in their order.
const std::vector<Subsystem>& ComparedSubsystems();
// "CPU", "FILE", "memory", "IO".
const char* SubsystemTitle(Subsystem subsystem);

// Compares the benchmark runs (speed or memspeed) with the first of them.
Comparison Compare(const std::vector<Run>& runs);

// The aligned text table with its notes of what is missing and why.
void WriteCompareText(std::ostream& out, const Comparison& comparison);

void to_json(nlohmann::json& j, const ComparedValue& value);
void to_json(nlohmann::json& j, const ComparedFigure& figure);
void to_json(nlohmann::json& j, const SubsystemMean& mean);
void to_json(nlohmann::json& j, const SubsystemSummary& summary);
void to_json(nlohmann::json& j, const UnmeasuredSubsystem& unmeasured);
void to_json(nlohmann::json& j, const ComparedRun& run);
void to_json(nlohmann::json& j, const Comparison& comparison);

}  // namespace marnoscope::results
