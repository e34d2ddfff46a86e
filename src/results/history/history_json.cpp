// The history's JSON form (marnoscope-history/1, its schema
// docs/marnoscope-history-1.schema.json).
#include <cmath>

#include <nlohmann/json.hpp>

#include "results/history/history.h"
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

using ordered_json = nlohmann::ordered_json;

// JSON has no infinity or NaN, so a value that is not finite is written as null, the same as one
// that is absent.
ordered_json Number(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? ordered_json(*value) : ordered_json(nullptr);
}

// A missing interval becomes null rather than leaving its key out, so every change and figure
// carries the same keys.
ordered_json IntervalJson(const std::optional<RatioEstimate>& interval) {
  if (!interval) return nullptr;
  // nlohmann makes an object of a braced list only while each element is a pair that starts with a
  // string; one entry of another shape would turn the whole into an array.
  return {{"low", interval->interval.low}, {"high", interval->interval.high}, {"range", interval->range}};
}

// `run` indexes `runs` and `stateOf` alike, and `made` is dereferenced without a test: the run
// must carry it, as MachineInTime requires.
ordered_json RunJson(const HistoryMachine& machine, size_t run) {
  const FleetRun& r = machine.runs[run];
  return {{"source", r.source},
          {"run", r.index},
          {"set_start", StampIsoText(r.made->stamp)},
          {"run_in_set", r.made->number},
          {"state", machine.stateOf[run]}};
}

ordered_json FigureJson(const FleetFigure& figure) {
  return {{"kind", KindName(figure.kind)},       {"subsystem", SubsystemName(figure.subsystem)},
          {"label", figure.label},               {"name", figure.name},
          {"quantity", figure.quantity},         {"unit", UnitName(figure.unit)},
          {"higher_is_better", figure.higherIsBetter}};
}

ordered_json ChangeJson(const History& history, const HistoryChange& c) {
  const HistoryMachine& machine = history.machines[c.machine];
  ordered_json j;
  j["machine"] = machine.name;
  j["subsystem"] = SubsystemName(c.subsystem);
  // Higher is better, so a ratio of 0.93 gives "slower"; a ratio of 1 or more, or none, gives
  // "faster".
  j["direction"] = c.Slower() ? "slower" : "faster";
  j["last_before"] = RunJson(machine, c.lastBefore);
  j["first_after"] = RunJson(machine, c.firstAfter);
  j["runs_before"] = c.runsBefore;
  j["runs_after"] = c.runsAfter;
  j["ratio"] = Number(c.ratio);
  j["interval"] = IntervalJson(c.interval);
  j["p_value"] = c.p;
  j["p_adjusted"] = Number(c.pAdjusted);
  // Made an array at once: a default ordered_json is null, and a change with no differing field
  // would then write null instead of [].
  ordered_json record = ordered_json::array();
  for (const FieldChange& f : c.record) record.push_back({{"field", f.field}, {"before", f.before}, {"after", f.after}});
  j["record"] = std::move(record);
  ordered_json figures = ordered_json::array();
  for (const FigureStep& s : c.figures) {
    // The figure's description comes first and the step's numbers are added to the same object;
    // ordered_json keeps the keys in that order.
    ordered_json f = FigureJson(history.figures[s.figure]);
    f["runs_before"] = s.before;
    f["runs_after"] = s.after;
    f["median_before"] = s.medianBefore;
    f["median_after"] = s.medianAfter;
    f["ratio"] = Number(s.ratio);
    f["interval"] = IntervalJson(s.interval);
    figures.push_back(std::move(f));
  }
  j["figures"] = std::move(figures);
  return j;
}

ordered_json EventJson(const History& history, const HistoryEvent& e) {
  const HistoryGroup& group = history.groups[e.group];
  ordered_json j;
  j["group"] = e.group;
  j["subsystem"] = SubsystemName(e.subsystem);
  j["direction"] = e.slower ? "slower" : "faster";
  ordered_json machines = ordered_json::array(), changes = ordered_json::array();
  // The two arrays are filled together, so entry i of "machines" is the machine of entry i of
  // "changes". A change is written as its index, which is also its place in the document's
  // "changes" array.
  for (size_t c : e.changes) {
    machines.push_back(history.machines[history.changes[c].machine].name);
    changes.push_back(c);
  }
  j["machines"] = std::move(machines);
  j["changes"] = std::move(changes);
  // The whole group, the event's own machines included, so that a reader can set the length of
  // "machines" against it.
  j["group_machines"] = group.machines.size();
  j["from"] = StampIsoText(e.from);
  j["to"] = StampIsoText(e.to);
  j["ratio"] = {{"n", e.ratio.n},
                {"median", e.ratio.median},
                {"low", e.ratio.interval.low},
                {"high", e.ratio.interval.high},
                {"range", e.ratio.range}};
  j["p_value"] = e.p;
  j["p_adjusted"] = Number(e.pAdjusted);
  ordered_json fields = ordered_json::array();
  for (const EventField& f : e.fields)
    fields.push_back({{"field", f.field},
                      {"before", f.before},
                      {"after", f.after},
                      {"changed", f.changed},
                      {"others", f.others},
                      {"others_changed", f.othersChanged},
                      {"p_value", f.p},
                      {"p_adjusted", Number(f.pAdjusted)}});
  j["fields"] = std::move(fields);
  return j;
}

ordered_json MachineJson(const History& history, size_t m) {
  const HistoryMachine& machine = history.machines[m];
  ordered_json states = ordered_json::array();
  for (const MachineState& s : machine.states)
    states.push_back({{"since", s.since.empty() ? ordered_json(nullptr) : ordered_json(StampIsoText(s.since))},
                      {"record", s.record}});
  ordered_json series = ordered_json::array();
  // Every series is scanned for each machine, and those of machine `m` keep their order in
  // History::series.
  for (size_t s = 0; s < history.series.size(); ++s)
    if (history.series[s].machine == m) {
      const HistorySeries& one = history.series[s];
      ordered_json levels = ordered_json::array(), asideLevels = ordered_json::array();
      // With too few runs both level arrays stay empty while "run_indices" is still written;
      // otherwise levels[i] belongs to run_indices[i].
      if (one.verdict != SeriesVerdict::kTooFewRuns) {
        for (double level : SeriesLevels(history, one)) levels.push_back(level);
        // Centred on the medians of the series, not on their own, so these levels can be drawn on
        // the same scale as the ones above.
        for (double level : SeriesLevels(history, one, one.outliers)) asideLevels.push_back(level);
      }
      series.push_back({{"subsystem", SubsystemName(one.subsystem)},
                        {"runs", one.runIndices.size()},
                        {"verdict", SeriesVerdictName(one.verdict)},
                        {"changes", one.changes},
                        {"run_indices", one.runIndices},
                        {"set_aside", one.outliers},
                        {"levels", std::move(levels)},
                        {"set_aside_levels", std::move(asideLevels)}});
    }
  // The tests for empty guard more than run 0: size() - 1 of no runs would wrap round to the
  // largest size_t.
  return {{"name", machine.name},
          {"source", machine.source},
          {"runs", machine.runs.size()},
          {"first_run", machine.runs.empty() ? ordered_json(nullptr) : RunJson(machine, 0)},
          {"last_run", machine.runs.empty() ? ordered_json(nullptr) : RunJson(machine, machine.runs.size() - 1)},
          {"states", std::move(states)},
          {"series", std::move(series)}};
}

}  // namespace

// nlohmann finds this by argument-dependent lookup when a History is turned into an ordered_json,
// so it must stay in History's namespace and outside the unnamed one.
void to_json(ordered_json& j, const History& history) {
  j = ordered_json::object();
  j["schema"] = kHistorySchemaId;
  j["alpha"] = history.alpha;
  j["threshold"] = history.threshold;
  j["side_runs"] = kSideRuns;
  j["events"] = ordered_json::array();
  for (const HistoryEvent& e : history.events) j["events"].push_back(EventJson(history, e));
  j["changes"] = ordered_json::array();
  // Written in History's own order, because events and series refer to changes by index; sorting
  // here, say worst first, would leave those indices pointing at other changes.
  for (const HistoryChange& c : history.changes) j["changes"].push_back(ChangeJson(history, c));
  j["machines"] = ordered_json::array();
  for (size_t m = 0; m < history.machines.size(); ++m) j["machines"].push_back(MachineJson(history, m));
  j["groups"] = ordered_json::array();
  // An event's "group" is a position in this array, so no group may be skipped or moved.
  for (const HistoryGroup& g : history.groups) {
    // Starts as an object so that a group with no key fields writes {} and not null.
    ordered_json key = ordered_json::object();
    for (const auto& [field, value] : g.key) key[field] = value;
    j["groups"].push_back({{"subsystem", SubsystemName(g.subsystem)}, {"key", key}, {"machines", g.machines.size()}});
  }
}

}  // namespace marnoscope::results
