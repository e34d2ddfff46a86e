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

// The figure `id` of the machines of one group: each one's estimate, and
// the tests where the group has enough machines with enough runs.
void ScreenFigure(Fleet& fleet, const FleetFigure& figure, size_t id, size_t g,
                  const std::vector<MachineValues>& values) {
  PeerGroup& group = fleet.groups[g];
  std::vector<size_t> eligible;  // machines (fleet indices) with enough runs
  for (size_t m : group.machines) {
    const std::vector<double>& v = values[m][id];
    if (v.empty()) continue;
    ScreenedFigure sf;
    sf.figure = id;
    sf.group = g;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    MedianEstimate estimate = EstimateMedian(sorted);
    sf.n = estimate.n;
    sf.median = estimate.median;
    sf.interval = estimate.interval;
    sf.intervalIsRange = estimate.range;
    if (std::optional<DriftTest> drift = TestDrift(v)) {  // the runs in the order they were made
      sf.driftP = drift->p;
      sf.driftShift = drift->shift;
    }
    if (sf.n < kFewestRuns)
      sf.verdict = FleetVerdict::kTooFewRuns;
    else
      eligible.push_back(m);
    fleet.machines[m].figures.push_back(sf);
  }
  if (eligible.empty()) return;
  group.screened = std::max(group.screened, eligible.size());
  // Each machine is in one group of the subsystem: its last figure is this one.
  auto slotOf = [&](size_t m) -> ScreenedFigure& { return fleet.machines[m].figures.back(); };

  std::vector<double> medians;  // of the eligible machines, as measured
  for (size_t m : eligible) medians.push_back(slotOf(m).median);
  std::sort(medians.begin(), medians.end());
  for (size_t m : eligible) {
    ScreenedFigure& sf = slotOf(m);
    if (medians.size() < 2) break;
    size_t own = size_t(std::lower_bound(medians.begin(), medians.end(), sf.median) - medians.begin());
    sf.peerMedian = MedianWithout(medians, own);
    sf.ratio = figure.higherIsBetter ? sf.median / *sf.peerMedian : *sf.peerMedian / sf.median;
  }
  if (eligible.size() < kFewestPeers) {
    for (size_t m : eligible) slotOf(m).verdict = FleetVerdict::kTooFewPeers;
    return;
  }

  // Each machine's mean best and worst of k runs, for each k met.
  std::vector<std::vector<double>> logs;
  for (size_t m : eligible) {
    std::vector<double> l;
    for (double v : values[m][id]) l.push_back(Oriented(v, figure.higherIsBetter));
    std::sort(l.begin(), l.end());
    logs.push_back(std::move(l));
  }
  std::map<size_t, std::pair<Spread, Spread>> spreads;  // k -> best, worst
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
    ScreenedFigure& sf = slotOf(eligible[i]);
    const size_t k = std::min(logs[i].size(), kBestOf);
    const double best = MeanLargestOf(logs[i], k), worst = MeanSmallestOf(logs[i], k);
    Tests t = Test(best, spreads[k].first, worst, spreads[k].second);
    sf.pSlower = t.pSlower;
    sf.pFaster = t.pFaster;
    sf.bestZ = RobustZ(best, spreads[k].first);
    sf.worstZ = RobustZ(worst, spreads[k].second);
    const bool towardsSlower = sf.ratio && *sf.ratio < 1;
    sf.z = towardsSlower ? t.zBest : t.zWorst;
    sf.pValue = towardsSlower ? sf.pSlower : sf.pFaster;
  }
}

// Benjamini-Hochberg over every machine's figures: the values of member
// `p` (both directions where `also` is given) into `adjusted`.
void Adjust(Fleet& fleet, std::optional<double> ScreenedFigure::*p, std::optional<double> ScreenedFigure::*also,
            std::vector<std::pair<double, double>>* adjusted) {
  std::vector<double> all;
  for (const ScreenedMachine& m : fleet.machines)
    for (const ScreenedFigure& f : m.figures) {
      if (f.*p) all.push_back(*(f.*p));
      if (also && f.*also) all.push_back(*(f.*also));
    }
  std::vector<double> result = BenjaminiHochberg(all);
  size_t next = 0;
  for (const ScreenedMachine& m : fleet.machines)
    for (const ScreenedFigure& f : m.figures) {
      std::pair<double, double> a{1, 1};
      if (f.*p) a.first = result[next++];
      if (also && f.*also) a.second = result[next++];
      adjusted->push_back(a);
    }
}

void Decide(Fleet& fleet) {
  std::vector<std::pair<double, double>> tests, drifts;
  Adjust(fleet, &ScreenedFigure::pSlower, &ScreenedFigure::pFaster, &tests);
  Adjust(fleet, &ScreenedFigure::driftP, nullptr, &drifts);
  const double noise = std::log1p(fleet.threshold);
  size_t next = 0;
  for (ScreenedMachine& m : fleet.machines) {
    for (ScreenedFigure& f : m.figures) {
      const auto [slower, faster] = tests[next];
      const double drift = drifts[next++].first;
      if (f.driftP) {
        f.driftAdjusted = drift;
        f.drift = drift <= fleet.alpha && f.driftShift && std::fabs(*f.driftShift) >= noise;
        m.drifting = m.drifting || f.drift;
      }
      if (!f.pSlower) continue;
      const bool towardsSlower = f.ratio && *f.ratio < 1;
      f.pAdjusted = towardsSlower ? slower : faster;
      const double change = f.ratio ? std::log(*f.ratio) : 0;
      if (slower <= fleet.alpha && change <= -noise)
        f.verdict = FleetVerdict::kSlower;
      else if (faster <= fleet.alpha && change >= noise)
        f.verdict = FleetVerdict::kFaster;
    }
  }
}

// Each machine's subsystems, in the order of FleetSubsystems, with the
// mean of their figures' robust z.
void Gather(Fleet& fleet, const std::vector<std::vector<size_t>>& groupOf,
            std::vector<std::vector<std::pair<double, double>>>* means) {
  for (size_t mi = 0; mi < fleet.machines.size(); ++mi) {
    ScreenedMachine& m = fleet.machines[mi];
    std::vector<std::pair<double, double>> own;
    for (size_t s = 0; s < FleetSubsystems().size(); ++s) {
      ScreenedSubsystem sum;
      sum.subsystem = FleetSubsystems()[s];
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
      own.emplace_back(tested ? best / tested : NAN, tested ? worst / tested : NAN);
    }
    means->push_back(std::move(own));
  }
}

// Each screened group's machines tested on the means of their figures.
void TestSubsystems(Fleet& fleet, const std::vector<std::vector<std::pair<double, double>>>& means) {
  for (const PeerGroup& group : fleet.groups) {
    if (group.tooFew) continue;
    std::vector<std::pair<ScreenedSubsystem*, std::pair<double, double>>> members;
    for (size_t m : group.machines) {
      std::vector<ScreenedSubsystem>& subsystems = fleet.machines[m].subsystems;
      for (size_t s = 0; s < subsystems.size(); ++s)
        if (subsystems[s].subsystem == group.subsystem && !std::isnan(means[m][s].first))
          members.emplace_back(&subsystems[s], means[m][s]);
    }
    if (members.size() < kFewestPeers) continue;
    std::vector<double> bests, worsts;
    for (const auto& [sum, mean] : members) bests.push_back(mean.first), worsts.push_back(mean.second);
    const Spread best = SpreadOf(bests), worst = SpreadOf(worsts);
    for (auto& [sum, mean] : members) {
      Tests t = Test(mean.first, best, mean.second, worst);
      sum->pSlower = t.pSlower;
      sum->pFaster = t.pFaster;
      const bool towardsSlower = sum->meanRatio && *sum->meanRatio < 1;
      sum->z = towardsSlower ? t.zBest : t.zWorst;
      sum->pValue = towardsSlower ? t.pSlower : t.pFaster;
    }
  }
}

// The subsystems' adjusted p-values (both directions, over the fleet),
// their figures' counts and their verdicts.
void Summarise(Fleet& fleet) {
  std::vector<double> all;
  for (const ScreenedMachine& m : fleet.machines)
    for (const ScreenedSubsystem& s : m.subsystems)
      if (s.pSlower) all.push_back(*s.pSlower), all.push_back(*s.pFaster);
  std::vector<double> adjusted = BenjaminiHochberg(all);
  const double noise = std::log1p(fleet.threshold);
  size_t next = 0;
  for (ScreenedMachine& m : fleet.machines)
    for (ScreenedSubsystem& sum : m.subsystems) {
      bool slower = false, faster = false;
      if (sum.pSlower) {
        const double adjustedSlower = adjusted[next++], adjustedFaster = adjusted[next++];
        const double change = sum.meanRatio ? std::log(*sum.meanRatio) : 0;
        sum.pAdjusted = change < 0 ? adjustedSlower : adjustedFaster;
        slower = adjustedSlower <= fleet.alpha && change <= -noise;
        faster = adjustedFaster <= fleet.alpha && change >= noise;
      }
      for (const ScreenedFigure& f : m.figures) {
        if (fleet.figures[f.figure].subsystem != sum.subsystem) continue;
        switch (f.verdict) {
          case FleetVerdict::kSlower: ++sum.slower; break;
          case FleetVerdict::kFaster: ++sum.faster; break;
          case FleetVerdict::kSame: ++sum.same; break;
          case FleetVerdict::kTooFewRuns: ++sum.tooFewRuns; break;
          case FleetVerdict::kTooFewPeers: ++sum.tooFewPeers; break;
        }
      }
      // A machine is flagged by its subsystem's one test, so that the
      // share of flagged machines that are healthy is what the adjustment
      // holds: a faulty machine's figures come out slower together, a
      // healthy machine's stray figure alone. Untested (too few peers or
      // runs for the mean), the figures' counts tell.
      sum.verdict = slower                                 ? FleetVerdict::kSlower
                    : faster                               ? FleetVerdict::kFaster
                    : sum.pSlower || sum.same              ? FleetVerdict::kSame
                    : sum.tooFewRuns                       ? FleetVerdict::kTooFewRuns
                                                           : FleetVerdict::kTooFewPeers;
      const bool flagged = sum.verdict == FleetVerdict::kSlower || sum.verdict == FleetVerdict::kFaster;
      for (const ScreenedFigure& f : m.figures)
        if (flagged && fleet.figures[f.figure].subsystem == sum.subsystem && f.ratio &&
            (sum.verdict == FleetVerdict::kSlower ? *f.ratio < 1 : *f.ratio > 1) &&
            (!sum.worstRatio || std::fabs(std::log(*f.ratio)) > std::fabs(std::log(*sum.worstRatio))))
          sum.worstRatio = f.ratio;
    }
}

}  // namespace

size_t FleetFigures::Id(RunKind kind, const HeadlineFigure& headline, const Median& median) {
  auto key = std::make_tuple(kind, median.name, median.quantity);
  auto it = ids_.find(key);
  if (it != ids_.end()) return it->second;
  FleetFigure figure{kind,        median.subsystem, median.name, median.quantity, HeadlineLabel(headline, median),
                     median.unit, headline.higherIsBetter};
  figures_.push_back(figure);
  return ids_[key] = figures_.size() - 1;
}

FleetRun ReduceRun(const Run& run, FleetFigures& figures) {
  FleetRun reduced;
  reduced.source = run.source;
  reduced.index = run.index;
  for (const Median& m : run.medians)
    if (const HeadlineFigure* headline = HeadlineOf(m)) reduced.values.emplace_back(figures.Id(run.kind, *headline, m), m.value);
  return reduced;
}

const char* FleetVerdictName(FleetVerdict verdict) {
  switch (verdict) {
    case FleetVerdict::kSame: return "same";
    case FleetVerdict::kSlower: return "slower";
    case FleetVerdict::kFaster: return "faster";
    case FleetVerdict::kTooFewRuns: return "too_few_runs";
    case FleetVerdict::kTooFewPeers: return "too_few_peers";
  }
  return "";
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

std::string GroupTitle(const PeerGroup& group) {
  std::string title = SubsystemName(group.subsystem);
  title += ":";
  for (const auto& [field, value] : group.key) title += " " + field + "=" + value;
  return title;
}

Fleet Screen(std::vector<FleetMachine> machines, FleetFigures figures, const FleetOptions& options) {
  Fleet fleet;
  fleet.alpha = options.alpha;
  fleet.threshold = options.threshold;
  fleet.figures = std::move(figures);
  std::vector<MachineValues> values;
  for (const FleetMachine& m : machines) {
    fleet.machines.push_back({m.name, m.source, m.runs.size(), {}, {}, false});
    values.push_back(ValuesOf(m, fleet.figures.size()));
  }

  // The groups of each subsystem, in the order their first machine comes;
  // a machine without a figure of the subsystem (memspeed runs only, say)
  // is in none of its groups.
  std::vector<std::vector<size_t>> groupOf(machines.size());
  for (Subsystem subsystem : FleetSubsystems()) {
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

  for (size_t g = 0; g < fleet.groups.size(); ++g)
    for (size_t id = 0; id < fleet.figures.size(); ++id)
      if (fleet.figures[id].subsystem == fleet.groups[g].subsystem)
        ScreenFigure(fleet, fleet.figures[id], id, g, values);
  for (PeerGroup& group : fleet.groups) group.tooFew = group.screened < kFewestPeers;
  std::vector<std::vector<std::pair<double, double>>> means;
  Gather(fleet, groupOf, &means);
  TestSubsystems(fleet, means);
  Decide(fleet);
  Summarise(fleet);
  return fleet;
}

std::vector<std::pair<size_t, size_t>> FlaggedSubsystems(const Fleet& fleet) {
  std::vector<std::pair<size_t, size_t>> flagged;
  for (size_t m = 0; m < fleet.machines.size(); ++m)
    for (size_t s = 0; s < fleet.machines[m].subsystems.size(); ++s) {
      FleetVerdict v = fleet.machines[m].subsystems[s].verdict;
      if (v == FleetVerdict::kSlower || v == FleetVerdict::kFaster) flagged.emplace_back(m, s);
    }
  auto order = [&](const std::pair<size_t, size_t>& f) {
    const ScreenedSubsystem& s = fleet.machines[f.first].subsystems[f.second];
    size_t place = size_t(std::find(FleetSubsystems().begin(), FleetSubsystems().end(), s.subsystem) -
                          FleetSubsystems().begin());
    double worst = s.worstRatio ? std::log(*s.worstRatio) : 0;
    return std::make_tuple(place, s.verdict == FleetVerdict::kSlower ? 0 : 1,
                           s.verdict == FleetVerdict::kSlower ? worst : -worst, fleet.machines[f.first].name);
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
