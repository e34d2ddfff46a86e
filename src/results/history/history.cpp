// The history screen: machines in time, the steps of their series, and
// their order for the forms (history.h).
#include "results/history/history.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "results/history/history_steps.h"
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

std::vector<double> Sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// The values of `figure` in runs [begin, end) of the series.
std::vector<double> FigureValues(const HistoryMachine& machine, const HistorySeries& series, size_t figure,
                                 size_t begin, size_t end) {
  // begin and end are positions in series.runIndices, not run numbers, so runs set aside as
  // outliers are passed over. A run without the figure adds nothing, and the result may be empty.
  std::vector<double> values;
  for (size_t i = begin; i < end; ++i)
    for (const auto& [id, value] : machine.runs[series.runIndices[i]].values)
      if (id == figure) values.push_back(value);
  return Sorted(std::move(values));
}

}  // namespace

const char* SeriesVerdictName(SeriesVerdict verdict) {
  static const char* const kNames[] = {"steady", "changed", "too_few_runs"};  // as SeriesVerdict
  return kNames[size_t(verdict)];
}

// Puts one machine's runs in order of time and ties each to a state. On failure it sets error and
// returns nothing; the machine is taken by value because its runs are sorted and moved out.
std::optional<HistoryMachine> MachineInTime(FleetMachine machine, const FleetFigures& figures, std::string* error) {
  HistoryMachine out;
  out.name = machine.name;
  out.source = machine.source;
  out.states = std::move(machine.states);
  // Later steps take states.front() and index states through stateOf, so the list must hold at
  // least one state.
  if (out.states.empty()) out.states.push_back({"", machine.record});
  // This check comes before the sort, whose comparison reads made on every run.
  for (const FleetRun& run : machine.runs)
    if (!run.made) {
      *error = run.source + ": its name does not say when it was made (COMMAND-YYYYMMDD-HHMMSS-N.txt)";
      return std::nullopt;
    }
  std::stable_sort(machine.runs.begin(), machine.runs.end(), [](const FleetRun& a, const FleetRun& b) {
    return std::tie(a.made->stamp, a.made->number) < std::tie(b.made->stamp, b.made->number);
  });
  // Two runs of one kind made as one: their order cannot be told.
  std::set<std::tuple<std::string, int64_t, int>> seen;
  for (const FleetRun& run : machine.runs) {
    // Runs of different kinds may share a stamp and number. A run without values counts as kind
    // -1, so two such runs with the same stamp and number are refused too.
    const int kind = run.values.empty() ? -1 : int(figures[run.values.front().first].kind);
    if (!seen.emplace(run.made->stamp, run.made->number, kind).second) {
      *error = run.source + ": another run of " + machine.name + " has the same start (" +
               StampIsoText(run.made->stamp) + ") and number in its set (" + std::to_string(run.made->number) +
               "), so their order cannot be told";
      return std::nullopt;
    }
  }
  out.runs = std::move(machine.runs);
  // A run belongs to the latest state that began at or before its set.
  for (const FleetRun& run : out.runs) out.stateOf.push_back(StateAt(out.states, run.made->stamp));
  return out;
}

// Needs begin < split < end, as positions in series.runIndices; levels must hold one entry for
// each of those positions.
HistoryChange StepOf(const History& history, const HistorySeries& series, const std::vector<double>& levels,
                     size_t begin, size_t split, size_t end) {
  const HistoryMachine& machine = history.machines[series.machine];
  HistoryChange change;
  change.machine = series.machine;
  change.subsystem = series.subsystem;
  // With begin 0, split 5 and end 12, the last run before is at position 4, the first after at
  // position 5, and the sides hold 5 and 7 runs.
  change.lastBefore = series.runIndices[split - 1];
  change.firstAfter = series.runIndices[split];
  change.runsBefore = split - begin;
  change.runsAfter = end - split;
  double logSum = 0;
  int ratios = 0;
  for (size_t figure : series.figures) {
    FigureStep step;
    step.figure = figure;
    std::vector<double> before = FigureValues(machine, series, figure, begin, split);
    std::vector<double> after = FigureValues(machine, series, figure, split, end);
    step.before = before.size();
    step.after = after.size();
    // A figure measured on one side only has nothing to compare, so it is left out of the change.
    if (before.empty() || after.empty()) continue;
    step.medianBefore = MedianOfSorted(before);
    step.medianAfter = MedianOfSorted(after);
    const bool higher = history.figures[figure].higherIsBetter;
    if (step.medianBefore > 0 && step.medianAfter > 0) {
      // Turned so that below 1 is worse for either kind of figure: a rate falling from 100 to 80
      // and a time rising from 8 to 10 both give 0.8.
      step.ratio = higher ? step.medianAfter / step.medianBefore : step.medianBefore / step.medianAfter;
      logSum += std::log(*step.ratio);
      ++ratios;
    }
    step.interval = RatioIntervalOf(before, after, higher);
    change.figures.push_back(step);
  }
  // The geometric mean of the figures' ratios, so 0.8 and 1.25 cancel to 1. With no usable figure
  // the ratio stays unset, and FindChanges drops the step.
  if (ratios) change.ratio = std::exp(logSum / ratios);
  // The level is a logarithm already: its shift's interval is the ratio's.
  std::vector<double> before = Sorted({levels.begin() + long(begin), levels.begin() + long(split)});
  std::vector<double> after = Sorted({levels.begin() + long(split), levels.begin() + long(end)});
  change.interval = RatioIntervalOfLogs(before, after);
  // Both references point into the same vector, so comparing addresses tells whether the two runs
  // share a state.
  const MachineState& was = machine.states[machine.stateOf[change.lastBefore]];
  const MachineState& is = machine.states[machine.stateOf[change.firstAfter]];
  if (&was != &is) change.record = RecordChanges(was.record, is.record);
  return change;
}

History ScreenHistory(std::vector<HistoryMachine> machines, FleetFigures figures, const HistoryOptions& options) {
  History history;
  history.alpha = options.alpha;
  history.threshold = options.threshold;
  history.figures = std::move(figures);
  history.machines = std::move(machines);
  // FindChanges fills the series and changes that FindEvents groups, and both read alpha and
  // threshold, so this order matters.
  FindChanges(history);
  FindEvents(history, options);
  return history;
}

std::vector<size_t> SegmentStarts(const History& history, const HistorySeries& series) {
  std::vector<size_t> starts{0};
  for (size_t c : series.changes) {
    // firstAfter is a run number and has to be turned into a position: with runIndices 0, 1, 3, 4
    // and firstAfter 3, the segment starts at 2.
    auto at = std::find(series.runIndices.begin(), series.runIndices.end(), history.changes[c].firstAfter);
    starts.push_back(size_t(at - series.runIndices.begin()));
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

std::vector<size_t> ChangesWorstFirst(const History& history) {
  std::vector<size_t> order(history.changes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Distance on the log scale treats halving and doubling alike; a missing ratio counts as 1, at
  // distance 0.
  auto distance = [&](size_t i) { return std::fabs(std::log(history.changes[i].ratio.value_or(1))); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const bool slowerA = history.changes[a].Slower(), slowerB = history.changes[b].Slower();
    if (slowerA != slowerB) return slowerA;
    return distance(a) > distance(b);
  });
  return order;
}

// Returns indices and leaves history.events in place, since EventField and the forms' order are
// separate matters; events of equal size keep their order there.
std::vector<size_t> EventsLargestFirst(const History& history) {
  std::vector<size_t> order(history.events.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return history.events[a].changes.size() > history.events[b].changes.size();
  });
  return order;
}

}  // namespace marnoscope::results
