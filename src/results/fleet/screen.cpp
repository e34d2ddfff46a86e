// The screen itself: machines into groups, each group's figures tested
// machine by machine, the p-values adjusted over the fleet, the verdicts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

#include "results/fleet/fleet.h"

namespace marnoscope::results {
namespace {

// Each machine's values of each figure, in the order of its runs.
using MachineValues = std::vector<std::vector<double>>;  // [figure id] -> values

// body(i) for every i below n: on the caller's threads where it gives a way.
void Each(const FleetOptions& options, size_t n, const std::function<void(size_t)>& body) {
  if (options.parallel) options.parallel(n, body);
  else
    for (size_t i = 0; i < n; ++i) body(i);
}

MachineValues ValuesOf(const FleetMachine& machine, size_t figureCount) {
  MachineValues values(figureCount);
  for (const FleetRun& run : machine.runs)
    for (const auto& [id, value] : run.values)
      if (value > 0 && std::isfinite(value)) values[id].push_back(value);
  return values;
}

// Higher is better, on a log scale.
double Oriented(double value, bool higherIsBetter) { return higherIsBetter ? std::log(value) : -std::log(value); }

// The median of sorted values with the one at `skip` left out.
double MedianWithout(const std::vector<double>& sorted, size_t skip) {
  const size_t n = sorted.size() - 1;
  auto at = [&](size_t r) { return r < skip ? sorted[r] : sorted[r + 1]; };
  return n % 2 ? at(n / 2) : (at(n / 2 - 1) + at(n / 2)) / 2;
}

// Where a statistic of one machine lies among those of its group: the
// robust z, allowing for the uncertainty of the group's median, and the
// degrees of freedom of the t that allows for that of its MAD (which is
// as precise as a standard deviation of about 0.37 (n - 1) degrees).
struct Spread {
  double centre = 0, scale = 0;
  size_t n = 0;
};

// Where more than half the values are one (figures of a few clock ticks
// are), the MAD is nil; the mean absolute deviation, scaled likewise, still
// tells one tick from a real difference.
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Spread spread{MedianOfSorted(values), ScaledMad(values), values.size()};
  if (spread.scale == 0) {
    double sum = 0;
    for (double v : values) sum += std::fabs(v - spread.centre);
    spread.scale = 1.2533 * sum / double(values.size());
  }
  return spread;
}

// The robust z of `value` in `spread`: none where the spread is nil.
std::optional<double> RobustZ(double value, const Spread& spread) {
  if (!(spread.scale > 0)) return std::nullopt;
  return (value - spread.centre) / spread.scale;
}

// z and P(Z <= z) of `value` in `spread`.
std::pair<double, double> Place(double value, const Spread& spread) {
  double distance = value - spread.centre;
  if (!(spread.scale > 0)) {
    if (distance == 0) return {0.0, 0.5};
    return {distance < 0 ? -HUGE_VAL : HUGE_VAL, distance < 0 ? 0.0 : 1.0};
  }
  double z = distance / spread.scale / std::sqrt(1 + 1.57 / double(spread.n));
  double df = std::max(1.0, 0.37 * double(spread.n - 1));
  return {z, StudentTLower(z, df)};
}

// The one-sided tests of a statistic (higher is better) whose best and
// worst forms are `best` and `worst`, in their groups' spreads.
struct Tests {
  double zBest, pSlower, zWorst, pFaster;
};
Tests Test(double best, const Spread& bests, double worst, const Spread& worsts) {
  auto [zBest, pSlower] = Place(best, bests);
  // The upper tail as the lower tail of the mirror image, exact far out.
  auto [zMirror, pFaster] = Place(-worst, {-worsts.centre, worsts.scale, worsts.n});
  return {zBest, pSlower, -zMirror, pFaster};
}

// What one figure of one group gives: each machine's screened figure
// (fleet index and figure), in the group's order, and how many machines
// were screened. Reads the fleet, writes nothing of it: the figures of
// several groups may be screened at once.
struct GroupFigures {
  std::vector<std::pair<size_t, ScreenedFigure>> figures;
  size_t screened = 0;
};

// Each machine of group `g` with values of figure `id`: its estimate and
// its drift; too few runs where it has fewer than kFewestRuns. Returns the
// others (places in out->figures), which are screened.
std::vector<size_t> EstimateMachines(const Fleet& fleet, size_t id, size_t g, const std::vector<MachineValues>& values,
                                     GroupFigures* out) {
  std::vector<size_t> eligible;
  for (size_t m : fleet.groups[g].machines) {
    const std::vector<double>& v = values[m][id];
    if (v.empty()) continue;
    ScreenedFigure sf;
    sf.figure = id;
    sf.group = g;
    sf.estimate = EstimateOf(v);
    sf.drift = DriftOf(v);  // the runs in the order they were made
    if (sf.estimate.n < kFewestRuns)
      sf.verdict = FleetVerdict::kTooFewRuns;
    else
      eligible.push_back(out->figures.size());
    out->figures.emplace_back(m, sf);
  }
  return eligible;
}

// Each eligible machine's ratio to the median of the other machines'
// medians.
void PeerRatios(const FleetFigure& figure, const std::vector<size_t>& eligible, GroupFigures* out) {
  std::vector<double> medians;  // of the eligible machines, as measured
  for (size_t e : eligible) medians.push_back(out->figures[e].second.estimate.median);
  std::sort(medians.begin(), medians.end());
  if (medians.size() < 2) return;
  for (size_t e : eligible) {
    ScreenedFigure& sf = out->figures[e].second;
    const double median = sf.estimate.median;
    size_t own = size_t(std::lower_bound(medians.begin(), medians.end(), median) - medians.begin());
    sf.peerMedian = MedianWithout(medians, own);
    sf.ratio = figure.higherIsBetter ? median / *sf.peerMedian : *sf.peerMedian / median;
  }
}

// The one-sided tests of each eligible machine: its mean best and worst
// of k runs against the same of every machine of the group, for each k met.
void TestMachines(const FleetFigure& figure, size_t id, const std::vector<size_t>& eligible,
                  const std::vector<MachineValues>& values, GroupFigures* out) {
  std::vector<std::vector<double>> logs;
  for (size_t e : eligible) {
    std::vector<double> l;
    for (double v : values[out->figures[e].first][id]) l.push_back(Oriented(v, figure.higherIsBetter));
    std::sort(l.begin(), l.end());
    logs.push_back(std::move(l));
  }
  struct Spreads {
    Spread best, worst;
  };
  std::map<size_t, Spreads> spreads;  // by k
  for (size_t i = 0; i < eligible.size(); ++i) {
    size_t k = std::min(logs[i].size(), kBestOf);
    if (spreads.count(k)) continue;
    std::vector<double> best, worst;
    for (const std::vector<double>& l : logs) {
      best.push_back(MeanLargestOf(l, std::min(k, l.size())));
      worst.push_back(MeanSmallestOf(l, std::min(k, l.size())));
    }
    spreads[k] = {SpreadOf(best), SpreadOf(worst)};
  }
  for (size_t i = 0; i < eligible.size(); ++i) {
    ScreenedFigure& sf = out->figures[eligible[i]].second;
    const size_t k = std::min(logs[i].size(), kBestOf);
    const double best = MeanLargestOf(logs[i], k), worst = MeanSmallestOf(logs[i], k);
    Tests t = Test(best, spreads[k].best, worst, spreads[k].worst);
    sf.pSlower = t.pSlower;
    sf.pFaster = t.pFaster;
    sf.bestZ = RobustZ(best, spreads[k].best);
    sf.worstZ = RobustZ(worst, spreads[k].worst);
    const bool towardsSlower = sf.ratio && *sf.ratio < 1;
    sf.z = towardsSlower ? t.zBest : t.zWorst;
    sf.pValue = towardsSlower ? sf.pSlower : sf.pFaster;
  }
}

// The figure `id` of the machines of one group: each one's estimate, and
// the tests where the group has enough machines with enough runs.
GroupFigures ScreenFigure(const Fleet& fleet, const FleetFigure& figure, size_t id, size_t g,
                          const std::vector<MachineValues>& values) {
  GroupFigures out;
  const std::vector<size_t> eligible = EstimateMachines(fleet, id, g, values, &out);
  if (eligible.empty()) return out;
  out.screened = eligible.size();
  PeerRatios(figure, eligible, &out);
  if (eligible.size() < kFewestPeers) {
    for (size_t e : eligible) out.figures[e].second.verdict = FleetVerdict::kTooFewPeers;
    return out;
  }
  TestMachines(figure, id, eligible, values, &out);
  return out;
}

// A test's two one-sided p-values, adjusted.
struct OneSided {
  std::optional<double> slower, faster;
};

// Slower or faster where the rule finds the change clear the way it
// points; none otherwise.
std::optional<FleetVerdict> Flag(const DecisionRule& rule, const OneSided& adjusted, double change) {
  if (adjusted.slower && change <= 0 && rule.Clear(*adjusted.slower, change)) return FleetVerdict::kSlower;
  if (adjusted.faster && change >= 0 && rule.Clear(*adjusted.faster, change)) return FleetVerdict::kFaster;
  return std::nullopt;
}

// Every machine's figures: both directions' p-values adjusted over the
// fleet, the drift tests likewise, and the verdicts.
void Decide(Fleet& fleet, const FleetOptions& options) {
  const DecisionRule rule{fleet.alpha, fleet.threshold};
  // The tests point into these: each machine's row is made before any is added.
  std::vector<std::vector<OneSided>> adjusted;
  adjusted.reserve(fleet.machines.size());
  TestFamily tests, drifts;
  for (ScreenedMachine& m : fleet.machines) {
    adjusted.emplace_back(m.figures.size());
    for (size_t i = 0; i < m.figures.size(); ++i) {
      tests.Add(m.figures[i].pSlower, &adjusted.back()[i].slower);
      tests.Add(m.figures[i].pFaster, &adjusted.back()[i].faster);
      drifts.Add(m.figures[i].drift.p, &m.figures[i].drift.adjusted);
    }
  }
  tests.Adjust();
  drifts.Adjust();
  Each(options, fleet.machines.size(), [&](size_t mi) {
    ScreenedMachine& m = fleet.machines[mi];
    for (size_t i = 0; i < m.figures.size(); ++i) {
      ScreenedFigure& f = m.figures[i];
      f.drift.drifted = rule.Drifted(f.drift);
      m.drifting = m.drifting || f.drift.drifted;
      if (!f.pSlower) continue;
      const OneSided& a = adjusted[mi][i];
      const bool towardsSlower = f.ratio && *f.ratio < 1;
      f.pAdjusted = towardsSlower ? a.slower.value_or(1) : a.faster.value_or(1);
      if (std::optional<FleetVerdict> flag = Flag(rule, a, f.ratio ? std::log(*f.ratio) : 0)) f.verdict = *flag;
    }
  });
}

// A machine's subsystem summed up for its test: the means of its
// figures' robust z, best and worst; none where no figure was tested.
struct MeanZ {
  double best = NAN, worst = NAN;
};

// Each machine's subsystems, in the order of BenchmarkSubsystems, with the
// mean of their figures' robust z.
void Gather(Fleet& fleet, const std::vector<std::vector<size_t>>& groupOf, std::vector<std::vector<MeanZ>>* means,
            const FleetOptions& options) {
  means->resize(fleet.machines.size());
  Each(options, fleet.machines.size(), [&](size_t mi) {
    ScreenedMachine& m = fleet.machines[mi];
    std::vector<MeanZ> own;
    for (size_t s = 0; s < BenchmarkSubsystems().size(); ++s) {
      ScreenedSubsystem sum;
      sum.subsystem = BenchmarkSubsystems()[s];
      sum.group = groupOf[mi][s];
      double best = 0, worst = 0, logs = 0;
      int tested = 0, ratios = 0;
      bool any = false;
      for (const ScreenedFigure& f : m.figures) {
        if (fleet.figures[f.figure].subsystem != sum.subsystem) continue;
        any = true;
        if (f.ratio) logs += std::log(*f.ratio), ++ratios;
        if (f.bestZ && f.worstZ) best += *f.bestZ, worst += *f.worstZ, ++tested;
      }
      if (!any) continue;
      if (ratios) sum.meanRatio = std::exp(logs / ratios);
      m.subsystems.push_back(sum);
      own.push_back(tested ? MeanZ{best / tested, worst / tested} : MeanZ{});
    }
    (*means)[mi] = std::move(own);
  });
}

// Each screened group's machines tested on the means of their figures.
// Each group on its own: a group's machines are none of another's of its
// subsystem, and another subsystem's groups write other subsystems.
void TestSubsystems(Fleet& fleet, const std::vector<std::vector<MeanZ>>& means, const FleetOptions& options) {
  struct Member {
    ScreenedSubsystem* subsystem;
    MeanZ mean;
  };
  Each(options, fleet.groups.size(), [&](size_t g) {
    const PeerGroup& group = fleet.groups[g];
    if (group.tooFew) return;
    std::vector<Member> members;
    for (size_t m : group.machines) {
      std::vector<ScreenedSubsystem>& subsystems = fleet.machines[m].subsystems;
      for (size_t s = 0; s < subsystems.size(); ++s)
        if (subsystems[s].subsystem == group.subsystem && !std::isnan(means[m][s].best))
          members.push_back({&subsystems[s], means[m][s]});
    }
    if (members.size() < kFewestPeers) return;
    std::vector<double> bests, worsts;
    for (const Member& member : members) bests.push_back(member.mean.best), worsts.push_back(member.mean.worst);
    const Spread best = SpreadOf(bests), worst = SpreadOf(worsts);
    for (Member& member : members) {
      ScreenedSubsystem* sum = member.subsystem;
      Tests t = Test(member.mean.best, best, member.mean.worst, worst);
      sum->pSlower = t.pSlower;
      sum->pFaster = t.pFaster;
      const bool towardsSlower = sum->meanRatio && *sum->meanRatio < 1;
      sum->z = towardsSlower ? t.zBest : t.zWorst;
      sum->pValue = towardsSlower ? t.pSlower : t.pFaster;
    }
  });
}

// A machine is flagged by its subsystem's one test, so that the share of
// flagged machines that are healthy is what the adjustment holds: a faulty
// machine's figures come out slower together, a healthy machine's stray
// figure alone. Untested (too few peers or runs for the mean), the
// figures' counts tell.
FleetVerdict SubsystemVerdict(const ScreenedSubsystem& sum, std::optional<FleetVerdict> flag) {
  if (flag) return *flag;
  if (sum.pSlower || sum.verdicts[FleetVerdict::kSame]) return FleetVerdict::kSame;
  return sum.verdicts[FleetVerdict::kTooFewRuns] ? FleetVerdict::kTooFewRuns : FleetVerdict::kTooFewPeers;
}

// Of a flagged subsystem's figures, the ratio furthest from 1 the
// verdict's way.
std::optional<double> WorstRatio(const Fleet& fleet, const ScreenedMachine& m, const ScreenedSubsystem& sum) {
  std::optional<double> worst;
  if (!IsFlagged(sum.verdict)) return worst;
  for (const ScreenedFigure& f : m.figures)
    if (fleet.figures[f.figure].subsystem == sum.subsystem && f.ratio &&
        (sum.verdict == FleetVerdict::kSlower ? *f.ratio < 1 : *f.ratio > 1) &&
        (!worst || std::fabs(std::log(*f.ratio)) > std::fabs(std::log(*worst))))
      worst = f.ratio;
  return worst;
}

// The subsystems' adjusted p-values (both directions, over the fleet),
// their figures' counts and their verdicts.
void Summarise(Fleet& fleet, const FleetOptions& options) {
  const DecisionRule rule{fleet.alpha, fleet.threshold};
  std::vector<std::vector<OneSided>> adjusted;
  adjusted.reserve(fleet.machines.size());
  TestFamily tests;
  for (ScreenedMachine& m : fleet.machines) {
    adjusted.emplace_back(m.subsystems.size());
    for (size_t s = 0; s < m.subsystems.size(); ++s) {
      tests.Add(m.subsystems[s].pSlower, &adjusted.back()[s].slower);
      tests.Add(m.subsystems[s].pFaster, &adjusted.back()[s].faster);
    }
  }
  tests.Adjust();
  Each(options, fleet.machines.size(), [&](size_t mi) {
    ScreenedMachine& m = fleet.machines[mi];
    for (size_t s = 0; s < m.subsystems.size(); ++s) {
      ScreenedSubsystem& sum = m.subsystems[s];
      std::optional<FleetVerdict> flag;
      if (sum.pSlower) {
        const OneSided& a = adjusted[mi][s];
        const double change = sum.meanRatio ? std::log(*sum.meanRatio) : 0;
        sum.pAdjusted = change < 0 ? a.slower : a.faster;
        flag = Flag(rule, a, change);
      }
      for (const ScreenedFigure& f : m.figures)
        if (fleet.figures[f.figure].subsystem == sum.subsystem) sum.verdicts.Add(f.verdict);
      sum.verdict = SubsystemVerdict(sum, flag);
      sum.worstRatio = WorstRatio(fleet, m, sum);
    }
  });
}

}  // namespace

size_t FleetFigures::Id(RunKind kind, const HeadlineFigure& headline, const Median& median) {
  auto it = ids_.find(std::make_tuple(kind, std::string_view(median.name), std::string_view(median.quantity)));
  if (it != ids_.end()) return it->second;
  auto key = std::make_tuple(kind, median.name, median.quantity);
  FleetFigure figure{kind,        median.subsystem, median.name, median.quantity, HeadlineLabel(headline, median),
                     median.unit, headline.higherIsBetter};
  figures_.push_back(figure);
  return ids_[key] = figures_.size() - 1;
}

void FleetFigures::Ids(const Run& run, const HeadlineMedians& headlines, std::vector<size_t>* ids) {
  ids->clear();
  std::vector<size_t>& last = last_[run.kind];
  // The same list: the same names and quantities, in order, as the ids
  // of the last.
  bool same = last.size() == headlines.size();
  for (size_t i = 0; same && i < headlines.size(); ++i) {
    const Median& m = run.medians[headlines[i].second];
    const FleetFigure& known = figures_[last[i]];
    same = known.name == m.name && known.quantity == m.quantity;
  }
  if (same) {
    *ids = last;
    return;
  }
  for (const auto& [headline, at] : headlines) ids->push_back(Id(run.kind, *headline, run.medians[at]));
  last = *ids;
}

HeadlineMedians HeadlineMediansOf(const Run& run) {
  HeadlineMedians headlines;
  for (size_t i = 0; i < run.medians.size(); ++i)
    if (const HeadlineFigure* headline = HeadlineOf(run.medians[i])) headlines.emplace_back(headline, uint32_t(i));
  return headlines;
}

FleetRun ReduceRun(const Run& run, const HeadlineMedians& headlines, FleetFigures& figures) {
  FleetRun reduced;
  reduced.source = run.source;
  reduced.index = run.index;
  reduced.made = run.made;
  std::vector<size_t> ids;
  figures.Ids(run, headlines, &ids);
  reduced.values.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) reduced.values.emplace_back(ids[i], run.medians[headlines[i].second].value);
  return reduced;
}

FleetRun ReduceRun(const Run& run, FleetFigures& figures) { return ReduceRun(run, HeadlineMediansOf(run), figures); }

bool IsFlagged(FleetVerdict verdict) { return verdict == FleetVerdict::kSlower || verdict == FleetVerdict::kFaster; }

const char* FleetVerdictName(FleetVerdict verdict) {
  static const char* const kNames[] = {"same", "slower", "faster", "too_few_runs", "too_few_peers"};  // as FleetVerdict
  return kNames[size_t(verdict)];
}

std::string FleetNameClash(const std::vector<FleetMachine>& machines) {
  std::map<std::string, const FleetMachine*> seen;
  for (const FleetMachine& m : machines) {
    auto [it, added] = seen.emplace(m.name, &m);
    if (!added) return it->second->source + " and " + m.source + " are both " + m.name;
  }
  return "";
}

GroupFlags FlaggedIn(const Fleet& fleet, size_t group) {
  GroupFlags flags;
  for (size_t m : fleet.groups[group].machines)
    for (const ScreenedSubsystem& s : fleet.machines[m].subsystems)
      if (s.group == group) {
        flags.slower += s.verdict == FleetVerdict::kSlower;
        flags.faster += s.verdict == FleetVerdict::kFaster;
      }
  return flags;
}


Fleet Screen(std::vector<FleetMachine> machines, FleetFigures figures, const FleetOptions& options) {
  Fleet fleet;
  fleet.alpha = options.alpha;
  fleet.threshold = options.threshold;
  fleet.figures = std::move(figures);
  std::vector<MachineValues> values(machines.size());
  for (const FleetMachine& m : machines) fleet.machines.push_back({m.name, m.source, m.runs.size(), {}, {}, false});
  Each(options, machines.size(), [&](size_t m) { values[m] = ValuesOf(machines[m], fleet.figures.size()); });

  // The groups of each subsystem, in the order their first machine comes;
  // a machine without a figure of the subsystem (memspeed runs only, say)
  // is in none of its groups.
  std::vector<std::vector<size_t>> groupOf(machines.size());
  for (Subsystem subsystem : BenchmarkSubsystems()) {
    auto chosen = options.groupBy.find(subsystem);
    std::vector<PeerField> fields = chosen != options.groupBy.end() ? chosen->second : DefaultPeerFields(subsystem);
    std::map<std::vector<std::pair<std::string, std::string>>, size_t> index;
    for (size_t m = 0; m < machines.size(); ++m) {
      bool measured = false;
      for (size_t id = 0; id < fleet.figures.size() && !measured; ++id)
        measured = fleet.figures[id].subsystem == subsystem && !values[m][id].empty();
      if (!measured) {
        groupOf[m].push_back(SIZE_MAX);
        continue;
      }
      auto key = PeerKey(machines[m].record, fields);
      auto [it, added] = index.emplace(key, fleet.groups.size());
      if (added) fleet.groups.push_back({subsystem, key, {}, 0, false});
      fleet.groups[it->second].machines.push_back(m);
      groupOf[m].push_back(it->second);
    }
  }
  machines.clear();

  // Each group's figures screened on their own (at once where the caller
  // gives a way), then added to their machines in the order of the groups
  // and figures.
  std::vector<std::pair<size_t, size_t>> tasks;  // group, figure
  for (size_t g = 0; g < fleet.groups.size(); ++g)
    for (size_t id = 0; id < fleet.figures.size(); ++id)
      if (fleet.figures[id].subsystem == fleet.groups[g].subsystem) tasks.emplace_back(g, id);
  // Each machine's figures get their room at once: one per figure with
  // values, of each group it is in.
  std::vector<size_t> room(fleet.machines.size(), 0);
  for (const auto& [g, id] : tasks)
    for (size_t m : fleet.groups[g].machines) room[m] += !values[m][id].empty();
  for (size_t m = 0; m < room.size(); ++m) fleet.machines[m].figures.reserve(room[m]);
  // A window of tasks at a time: what is screened but not yet added stays
  // small (at 10,000 machines, a window of 64 made the screen's largest
  // resident size 15 MB larger than one of 16, for 5% of its time).
  constexpr size_t kWindow = 16;
  std::vector<GroupFigures> screened(std::min(kWindow, tasks.size()));
  for (size_t from = 0; from < tasks.size(); from += kWindow) {
    const size_t count = std::min(kWindow, tasks.size() - from);
    auto screen = [&](size_t i) {
      const auto& [g, id] = tasks[from + i];
      screened[i] = ScreenFigure(fleet, fleet.figures[id], id, g, values);
    };
    Each(options, count, screen);
    for (size_t i = 0; i < count; ++i) {
      PeerGroup& group = fleet.groups[tasks[from + i].first];
      group.screened = std::max(group.screened, screened[i].screened);
      for (auto& [m, sf] : screened[i].figures) fleet.machines[m].figures.push_back(std::move(sf));
      screened[i] = GroupFigures();
    }
  }
  for (PeerGroup& group : fleet.groups) group.tooFew = group.screened < kFewestPeers;
  std::vector<std::vector<MeanZ>> means;
  Gather(fleet, groupOf, &means, options);
  TestSubsystems(fleet, means, options);
  Decide(fleet, options);
  Summarise(fleet, options);
  return fleet;
}

std::vector<FlaggedSubsystem> FlaggedSubsystems(const Fleet& fleet) {
  std::vector<FlaggedSubsystem> flagged;
  for (size_t m = 0; m < fleet.machines.size(); ++m)
    for (size_t s = 0; s < fleet.machines[m].subsystems.size(); ++s) {
      if (IsFlagged(fleet.machines[m].subsystems[s].verdict)) flagged.push_back({m, s});
    }
  auto order = [&](const FlaggedSubsystem& f) {
    const ScreenedSubsystem& s = fleet.machines[f.machine].subsystems[f.subsystem];
    size_t place = size_t(std::find(BenchmarkSubsystems().begin(), BenchmarkSubsystems().end(), s.subsystem) -
                          BenchmarkSubsystems().begin());
    double worst = s.worstRatio ? std::log(*s.worstRatio) : 0;
    return std::make_tuple(place, s.verdict == FleetVerdict::kSlower ? 0 : 1,
                           s.verdict == FleetVerdict::kSlower ? worst : -worst, fleet.machines[f.machine].name);
  };
  std::stable_sort(flagged.begin(), flagged.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
  return flagged;
}

const ScreenedFigure* DecidingFigure(const Fleet& fleet, const ScreenedMachine& machine,
                                     const ScreenedSubsystem& subsystem) {
  const ScreenedFigure* worst = nullptr;
  for (const ScreenedFigure& f : machine.figures)
    if (fleet.figures[f.figure].subsystem == subsystem.subsystem && f.verdict == subsystem.verdict && f.ratio &&
        (!worst || std::fabs(std::log(*f.ratio)) > std::fabs(std::log(*worst->ratio))))
      worst = &f;
  return worst;
}

}  // namespace marnoscope::results
