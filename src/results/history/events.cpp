// A fleet's changes as events: the peer groups of every subsystem, the
// changes of one group's machines that fall in one window of time, and
// the record fields that changed on those machines more often than on the
// group's others (history.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "results/history/history.h"
#include "results/history/history_steps.h"
#include "results/model/machine_folder.h"

namespace marnoscope::results {
namespace {

const std::string& StampOf(const History& history, size_t machine, size_t run) {
  return history.machines[machine].runs[run].made->stamp;
}

// The groups of each subsystem: machines with the same peer key (of their
// first state, which a change of record does not move them out of).
void MakeGroups(History& history, const HistoryOptions& options) {
  std::map<std::pair<Subsystem, std::vector<std::pair<std::string, std::string>>>, size_t> index;
  for (const HistorySeries& series : history.series) {
    if (series.verdict == SeriesVerdict::kTooFewRuns) continue;
    auto chosen = options.groupBy.find(series.subsystem);
    const std::vector<PeerField> fields =
        chosen != options.groupBy.end() ? chosen->second : DefaultPeerFields(series.subsystem);
    auto key = PeerKey(history.machines[series.machine].states.front().record, fields);
    auto [at, added] = index.emplace(std::make_pair(series.subsystem, key), history.groups.size());
    if (added) history.groups.push_back({series.subsystem, key, {}});
    history.groups[at->second].machines.push_back(series.machine);
  }
}

// Whether `field` changed on `machine` in a state that began in (from, to].
bool ChangedWithin(const HistoryMachine& machine, const std::string& field, const std::string& from,
                   const std::string& to) {
  for (size_t s = 1; s < machine.states.size(); ++s) {
    if (machine.states[s].since <= from || machine.states[s].since > to) continue;
    for (const FieldChange& change : RecordChanges(machine.states[s - 1].record, machine.states[s].record))
      if (change.field == field) return true;
  }
  return false;
}

// The record fields of an event: on its machines at their steps, and on
// the group's others within its window.
void EventFields(const History& history, HistoryEvent& event) {
  std::set<size_t> members;
  for (size_t c : event.changes) members.insert(history.changes[c].machine);
  for (const StateField& field : StateFields()) {
    EventField out;
    out.field = field.name;
    std::map<std::pair<std::string, std::string>, size_t> transitions;
    for (size_t c : event.changes)
      for (const FieldChange& change : history.changes[c].record)
        if (change.field == field.name) {
          ++out.changed;
          ++transitions[{change.before, change.after}];
        }
    if (!out.changed) continue;
    size_t most = 0;
    for (const auto& [transition, count] : transitions)
      if (count > most) {
        most = count;
        std::tie(out.before, out.after) = transition;
      }
    for (size_t m : history.groups[event.group].machines) {
      if (members.count(m)) continue;
      ++out.others;
      if (ChangedWithin(history.machines[m], field.name, event.from, event.to)) ++out.othersChanged;
    }
    out.p = FisherExactGreater(int64_t(out.changed), int64_t(event.changes.size() - out.changed),
                               int64_t(out.othersChanged), int64_t(out.others - out.othersChanged));
    event.fields.push_back(std::move(out));
  }
}

// The events of one group and direction: from the earliest step not yet
// in one, every change whose first run after lies within
// kEventWindowDays of that step's (one change a machine).
void GroupEvents(History& history, size_t group, bool slower) {
  const HistoryGroup& g = history.groups[group];
  std::set<size_t> machines(g.machines.begin(), g.machines.end());
  std::vector<size_t> changes;
  for (size_t c = 0; c < history.changes.size(); ++c) {
    const HistoryChange& change = history.changes[c];
    if (change.subsystem == g.subsystem && change.Slower() == slower && machines.count(change.machine))
      changes.push_back(c);
  }
  auto after = [&](size_t c) { return StampOf(history, history.changes[c].machine, history.changes[c].firstAfter); };
  auto before = [&](size_t c) { return StampOf(history, history.changes[c].machine, history.changes[c].lastBefore); };
  std::stable_sort(changes.begin(), changes.end(), [&](size_t a, size_t b) { return after(a) < after(b); });
  // The group's time: from its first run to its last, in days.
  double start = HUGE_VAL, end = -HUGE_VAL;
  for (size_t m : g.machines) {
    const HistoryMachine& machine = history.machines[m];
    if (machine.runs.empty()) continue;
    start = std::min(start, StampDays(machine.runs.front().made->stamp));
    end = std::max(end, StampDays(machine.runs.back().made->stamp));
  }
  const double span = std::max(end - start, kEventWindowDays);
  std::vector<bool> taken(changes.size(), false);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (taken[i]) continue;
    const double first = StampDays(after(changes[i]));
    HistoryEvent event;
    event.group = group;
    event.subsystem = g.subsystem;
    event.slower = slower;
    std::set<size_t> in;
    for (size_t j = i; j < changes.size() && StampDays(after(changes[j])) - first <= kEventWindowDays; ++j)
      if (!taken[j] && in.insert(history.changes[changes[j]].machine).second) {
        taken[j] = true;
        event.changes.push_back(changes[j]);
      }
    if (event.changes.size() < kFewestEventMachines) continue;
    const double share = std::min(1.0, kEventWindowDays / span), windows = std::max(1.0, span / kEventWindowDays);
    event.p = std::min(1.0, windows * BinomialAtLeast(int64_t(event.changes.size()), int64_t(changes.size()), share));
    std::vector<double> ratios;
    event.from = before(event.changes.front());
    event.to = after(event.changes.front());
    for (size_t c : event.changes) {
      event.from = std::min(event.from, before(c));
      event.to = std::max(event.to, after(c));
      ratios.push_back(*history.changes[c].ratio);
    }
    event.ratio = EstimateOf(ratios);
    history.events.push_back(std::move(event));
  }
}

}  // namespace

void FindEvents(History& history, const HistoryOptions& options) {
  MakeGroups(history, options);
  for (size_t g = 0; g < history.groups.size(); ++g)
    for (bool slower : {true, false}) GroupEvents(history, g, slower);
  // The events are those whose machines came together beyond chance.
  TestFamily events;
  for (HistoryEvent& event : history.events) events.Add(event.p, &event.pAdjusted);
  events.Adjust();
  DecisionRule rule{history.alpha, history.threshold};
  history.events.erase(std::remove_if(history.events.begin(), history.events.end(),
                                      [&](const HistoryEvent& e) { return !rule.Significant(*e.pAdjusted); }),
                       history.events.end());
  for (HistoryEvent& event : history.events) EventFields(history, event);
  TestFamily family;
  for (HistoryEvent& event : history.events)
    for (EventField& field : event.fields) family.Add(field.p, &field.pAdjusted);
  family.Adjust();
  for (HistoryEvent& event : history.events)
    std::stable_sort(event.fields.begin(), event.fields.end(),
                     [](const EventField& a, const EventField& b) { return *a.pAdjusted < *b.pAdjusted; });
}

}  // namespace marnoscope::results
