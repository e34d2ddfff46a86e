// A machine's history: when its figures changed level, and what changed on
// the machine then. Each machine's runs in the order they were made, per
// subsystem; the runs where the subsystem's level steps, found by
// the maximally selected rank statistic within binary segmentation; each change's ratio of
// medians after and before it (higher is better) with its interval, its
// p-value adjusted over every test of every machine and subsystem
// (Benjamini-Hochberg), and the fields of the machine's record that
// differ between the last run before and the first after. Over a fleet,
// the changes of one peer group that fall in one window of time are one
// event, with the record fields that changed on its machines more often
// than on the group's others (Fisher's exact test).
//
// A subsystem changes as a whole: its runs' level is the mean of its
// figures' logarithms, each centred on its median over the machine's runs
// (and turned so that higher is better), and a change is clear where the
// adjusted p-value is at most alpha and the geometric mean of its figures'
// ratios lies beyond the noise band, the rule that comparisons and the
// fleet take. Ranks, not values, decide where and whether: a run that
// something else slowed is one rank among many, and a change needs
// kSideRuns runs on each side of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "results/decision/decision.h"
#include "results/fleet/fleet.h"
#include "results/model/machine_states.h"
#include "results/model/model.h"

namespace marnoscope::results {

inline constexpr const char* kHistorySchemaId = "marnoscope-history/1";
// The fewest runs on each side of a change. Four runs that all rank beyond
// the four before them are the fewest whose test alone can reach 0.05
// (2/70 for the U test of four against four); and a backup or a noisy
// neighbour that slows one run, or two or three in a row, is not a new
// level of the machine.
inline constexpr size_t kSideRuns = 4;
// A false-discovery rate of 5%, as a comparison's: on simulated year-long
// histories (bench/history) it finds 92% of the 10% steps within a run of
// their week with 0.13 false changes per 100 steady machine-years, where
// 1% finds 89%. The noise band is the fleet's.
inline constexpr double kDefaultHistoryAlpha = 0.05;
inline constexpr double kDefaultHistoryThreshold = kDefaultFleetThreshold;
// A run set aside: beyond this many times the run-to-run spread from the
// runs either side of it, the kOutlierWindow before and after. A run at
// half speed lies 0.69 off, ten times the 7% of real runs; a run of real
// noise lies this far once in millions.
inline constexpr double kOutlierSpread = 5;
inline constexpr size_t kOutlierWindow = 3;
// The fewest machines of one group that change together to be an event,
// where more of them changed in its window than chance puts there
// (HistoryEvent::p, adjusted, at most alpha).
inline constexpr size_t kFewestEventMachines = 2;
// How far apart in time the first runs after the steps of one event may
// lie: a roll-out takes days, and a weekly timer sees it up to a week
// after it reached the machine.
inline constexpr double kEventWindowDays = 14;

struct HistoryOptions {
  double alpha = kDefaultHistoryAlpha;
  double threshold = kDefaultHistoryThreshold;
  std::map<Subsystem, std::vector<PeerField>> groupBy;  // as the fleet's
};

// One machine: its states and its runs, in the order made (by their
// set's start, then their number in the set).
struct HistoryMachine {
  std::string name, source;
  std::vector<MachineState> states;  // oldest first, at least one
  std::vector<FleetRun> runs;        // each with `made`
  std::vector<size_t> stateOf;       // per run: the state it was made in
};

enum class SeriesVerdict { kSteady, kChanged, kTooFewRuns };
const char* SeriesVerdictName(SeriesVerdict verdict);  // "steady", "changed", "too_few_runs"

// One figure across a change: its medians before and after, and their
// ratio (higher is better) with its interval.
struct FigureStep {
  size_t figure = 0;  // FleetFigures id
  size_t before = 0, after = 0;  // runs with the figure on each side
  double medianBefore = 0, medianAfter = 0;
  std::optional<double> ratio;
  std::optional<RatioEstimate> interval;
};

struct HistoryChange {
  size_t machine = 0;  // into History::machines
  size_t series = 0;   // into History::series
  Subsystem subsystem = Subsystem::kCpu;
  size_t lastBefore = 0, firstAfter = 0;  // into the machine's runs
  size_t runsBefore = 0, runsAfter = 0;   // of the segment the test saw
  std::optional<double> ratio;            // geometric mean of the figures' ratios
  std::optional<RatioEstimate> interval;  // of the subsystem's level, after against before
  double p = 1;
  std::optional<double> pAdjusted;
  std::vector<FigureStep> figures;
  std::vector<FieldChange> record;  // between the two runs; none where nothing changed
  bool Slower() const { return ratio && *ratio < 1; }
};

// One machine's subsystem through time.
struct HistorySeries {
  size_t machine = 0;
  Subsystem subsystem = Subsystem::kCpu;
  std::vector<size_t> figures;  // FleetFigures ids, in the order met
  SeriesVerdict verdict = SeriesVerdict::kSteady;
  std::vector<size_t> changes;  // into History::changes, in time
  std::vector<size_t> runIndices;  // the machine's runs in the series, those set aside left out
  // Runs that something else slowed or sped up for a while, set aside from
  // the tests (into the machine's runs).
  std::vector<size_t> outliers;
};

// A record field on an event's machines and on the rest of its group.
struct EventField {
  std::string field;
  std::string before, after;  // the most common change of it on the event's machines
  size_t changed = 0;         // of the event's machines, those whose field changed at the step
  size_t others = 0, othersChanged = 0;  // the group's other machines, and those whose field changed in the window
  double p = 1;               // Fisher's exact test, one-sided
  std::optional<double> pAdjusted;  // over every field of every event
};

struct HistoryEvent {
  size_t group = 0;  // into History::groups
  Subsystem subsystem = Subsystem::kCpu;
  bool slower = true;
  std::vector<size_t> changes;  // into History::changes
  std::string from, to;         // the window: the earliest last run before a step, the latest first run after
  Estimate ratio;               // of its machines' ratios
  // That so many of the group's changes of this direction fell in one
  // window by chance: the binomial tail of that many of them in a window's
  // share of the group's time, times the windows that fit in it; adjusted
  // over every event's.
  double p = 1;
  std::optional<double> pAdjusted;
  std::vector<EventField> fields;  // those that changed on any of its machines
};

struct HistoryGroup {
  Subsystem subsystem = Subsystem::kCpu;
  std::vector<std::pair<std::string, std::string>> key;
  std::vector<size_t> machines;
};

struct History {
  double alpha = kDefaultHistoryAlpha;
  double threshold = kDefaultHistoryThreshold;
  FleetFigures figures;
  std::vector<HistoryMachine> machines;
  std::vector<HistorySeries> series;
  std::vector<HistoryChange> changes;
  std::vector<HistoryEvent> events;
  std::vector<HistoryGroup> groups;
};

// The machines in the order made: every run must carry `made`, no two of
// one machine and kind the same. None, with why in *error.
std::optional<HistoryMachine> MachineInTime(FleetMachine machine, const FleetFigures& figures, std::string* error);

History ScreenHistory(std::vector<HistoryMachine> machines, FleetFigures figures, const HistoryOptions& options = {});

// The level of each run of a series (in its runIndices' order): the mean
// over its figures of their logarithms, turned so that higher is better,
// each centred on its median over the series.
std::vector<double> SeriesLevels(const History& history, const HistorySeries& series);
// The same of other runs of the machine (those set aside), centred as the
// series' are.
std::vector<double> SeriesLevels(const History& history, const HistorySeries& series, const std::vector<size_t>& runs);
// Where the series' changes split it: the positions in runIndices where
// each segment begins, 0 first.
std::vector<size_t> SegmentStarts(const History& history, const HistorySeries& series);

// The clear changes, slower first, then by how far the ratio is from 1.
std::vector<size_t> ChangesWorstFirst(const History& history);
// The events, the most machines first.
std::vector<size_t> EventsLargestFirst(const History& history);

void to_json(nlohmann::ordered_json& j, const History& history);

}  // namespace marnoscope::results
