// A machine's history as text: the events, then every clear change worst
// first with what a person can check, then one line per machine.
#include <ostream>

#include <nlohmann/json.hpp>
#include <string>

#include "results/model/label_text.h"
#include "results/model/machine_folder.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_text.h"
#include "results/writers/history_writers.h"

namespace marnoscope::results {
namespace {

// "slower by 8.0% [6.1%, 10.2%]".
std::string StepText(double ratio, const std::optional<RatioEstimate>& interval) {
  // Ratios are turned so that higher is better, hence below 1 is slower. A ratio of exactly 1
  // reads as faster.
  const bool slower = ratio < 1;
  std::string text = std::string(slower ? "slower" : "faster") + " by " + StepSizeText(ratio, slower);
  if (interval) {
    // Near is the end closer to 1, so the smaller step is printed first whichever way the ratio
    // went. For 0.92 with an interval from 0.90 to 0.94, near is 0.94 and far is 0.90; for 1.08
    // with 1.06 to 1.10, near is 1.06. Both ends are sized in the direction of the ratio itself,
    // even if the interval crosses 1.
    const double near = slower ? interval->interval.high : interval->interval.low;
    const double far = slower ? interval->interval.low : interval->interval.high;
    text += " [" + StepSizeText(near, slower) + ", " + StepSizeText(far, slower) + "]";
  }
  return text;
}

// Takes an index into this machine's own runs, and needs the run's made to be set.
std::string RunText(const HistoryMachine& machine, size_t run) {
  return LabelText(machine.runs[run].source) + " (" + StampDateText(machine.runs[run].made->stamp) + ")";
}

// The index is the number shown, counted from 1 by the caller, not a position in history.events.
// The HTML page counts along the same EventsLargestFirst order, so event 2 here is event 2 there.
void WriteEvent(std::ostream& out, const History& history, const HistoryEvent& event, size_t index) {
  const HistoryGroup& group = history.groups[event.group];
  const double ratio = event.ratio.median;
  out << "  event " << index << ", " << LabelText(GroupTitle(group.subsystem, group.key)) << ": "
      << event.changes.size() << " of " << group.machines.size() << " machines "
      << StepText(ratio, RatioEstimate{event.ratio.interval, event.ratio.range}) << " between "
      << StampDateText(event.from) << " and " << StampDateText(event.to) << ", p adjusted "
      << FleetPValueText(event.pAdjusted.value_or(1)) << '\n';
  // The group's machines outside the event: 3 changes in a group of 10 leave 7. The sizes are
  // unsigned, so this relies on an event having no more changes than its group has machines.
  const size_t others = group.machines.size() - event.changes.size();
  for (const EventField& field : event.fields)
    out << "    " << field.field << ' ' << LabelText(field.before) << " -> " << LabelText(field.after) << " on "
        << field.changed << " of the " << event.changes.size() << ", and on " << field.othersChanged << " of the "
        << others << " others, p adjusted " << FleetPValueText(field.pAdjusted.value_or(1)) << '\n';
  if (event.fields.empty()) out << "    nothing in their records changed\n";
}

// Goes from the summary line to the evidence: the two runs around the step, the record's fields,
// then the figures. The change must have its ratio, which is dereferenced; its interval may be
// absent, and a missing adjusted p prints as 1.
void WriteChange(std::ostream& out, const History& history, const HistoryChange& change) {
  const HistoryMachine& machine = history.machines[change.machine];
  out << "  " << LabelText(machine.name) << ", " << SubsystemName(change.subsystem) << ": "
      << StepText(*change.ratio, change.interval) << ", p adjusted " << FleetPValueText(change.pAdjusted.value_or(1))
      << '\n';
  out << "    between " << RunText(machine, change.lastBefore) << " and " << RunText(machine, change.firstAfter)
      << "; " << change.runsBefore << " runs before, " << change.runsAfter << " after\n";
  if (change.record.empty()) out << "    nothing in the record changed\n";
  for (const FieldChange& field : change.record)
    out << "    " << field.field << ' ' << LabelText(field.before) << " -> " << LabelText(field.after) << '\n';
  // The step is of the level, which combines several figures, so each figure's own medians are
  // listed to show which of them moved. A figure is found by its index in history.figures, where
  // its label and unit are kept.
  for (const FigureStep& step : change.figures) {
    const FleetFigure& figure = history.figures[step.figure];
    out << "    " << figure.label << ": median " << ValueText(step.medianBefore) << " -> "
        << ValueText(step.medianAfter) << ' ' << UnitName(figure.unit);
    // Ratio and interval are tested separately: a figure lacking either still shows its two
    // medians, and the line ends properly in each case.
    if (step.ratio) out << ", ratio " << RatioText(*step.ratio);
    if (step.interval)
      out << " [" << RatioText(step.interval->interval.low) << ", " << RatioText(step.interval->interval.high) << "]";
    out << '\n';
  }
}

void WriteMachine(std::ostream& out, const History& history, size_t m) {
  const HistoryMachine& machine = history.machines[m];
  out << "  " << LabelText(machine.name) << ": " << machine.runs.size() << " runs";
  // front and back are undefined on an empty vector, so a machine without runs prints its count
  // and no dates.
  if (!machine.runs.empty())
    out << " from " << StampDateText(machine.runs.front().made->stamp) << " to "
        << StampDateText(machine.runs.back().made->stamp);
  out << ", " << machine.states.size() << (machine.states.size() == 1 ? " state" : " states") << ";";
  // Picks this machine's series out of the full list by index, so the order of the subsystems is
  // that of history.series.
  for (const HistorySeries& series : history.series)
    if (series.machine == m) {
      out << ' ' << SubsystemName(series.subsystem) << ' ' << SeriesVerdictName(series.verdict);
      // The number in brackets is how many steps the series has; a series without one shows its
      // verdict alone.
      if (!series.changes.empty()) out << " (" << series.changes.size() << ")";
    }
  out << '\n';
}

}  // namespace

void WriteHistoryText(std::ostream& out, const History& history) {
  size_t tooFew = 0;
  for (const HistorySeries& series : history.series) tooFew += series.verdict == SeriesVerdict::kTooFewRuns;
  out << "History: " << history.machines.size() << " machines, " << history.series.size() << " series ("
      << tooFew << " with too few runs to tell); " << history.changes.size() << " changes, " << history.events.size()
      << " events. A subsystem changed where its runs' level steps with at least " << kSideRuns
      << " runs on each side, adjusted p <= " << ShortText(history.alpha) << ", and its median moves more than "
      << ShortText(history.threshold * 100) << "%.\n";
  if (!history.events.empty()) out << "\nEvents, the most machines first:\n";
  size_t index = 0;
  // index is raised before the call, so the first event is number 1. With no events the loop
  // prints nothing, which matches the heading skipped above.
  for (size_t e : EventsLargestFirst(history)) WriteEvent(out, history, history.events[e], ++index);
  if (history.changes.empty()) out << "\nNo machine changed.\n";
  else out << "\nChanges, slower first, worst first:\n";
  for (size_t c : ChangesWorstFirst(history)) WriteChange(out, history, history.changes[c]);
  out << "\nMachines:\n";
  for (size_t m = 0; m < history.machines.size(); ++m) WriteMachine(out, history, m);
}

}  // namespace marnoscope::results

namespace marnoscope::results {

// The conversion uses the to_json found for History, and ordered_json keeps the keys in the order
// they were inserted. The arguments of dump are an indent of 2 spaces, non-ASCII text left as
// UTF-8, and bytes that are not valid UTF-8 replaced; the default handler would throw on them, and
// names and sources can hold such bytes.
void WriteHistoryJson(std::ostream& out, const History& history) {
  out << nlohmann::ordered_json(history).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace marnoscope::results
