// The fleet screen on machines made here, whose answer is known: one
// slower machine among healthy peers, a machine whose runs something else
// slowed, times against rates, the groups' rules (hypervisors, too few
// peers, too few runs, --group-by) and drift.
#include <gtest/gtest.h>

#include "results/fleet/fleet.h"
#include "unit/results/fleet_machines.h"

using namespace marnoscope::results;
using namespace fleet_machines;

namespace {

const ScreenedMachine& Named(const Fleet& fleet, const std::string& name) {
  for (const ScreenedMachine& m : fleet.machines)
    if (m.name == name) return m;
  ADD_FAILURE() << "no machine " << name;
  return fleet.machines.front();
}

FleetVerdict VerdictOf(const Fleet& fleet, const std::string& name) {
  const ScreenedMachine& m = Named(fleet, name);
  EXPECT_EQ(m.figures.size(), 1u) << name;
  return m.figures.empty() ? FleetVerdict::kSame : m.figures.front().verdict;
}

}  // namespace

// A memory 25% slower, a CPU loop that takes 30% longer, and a machine
// that reads 25% faster than its record's peers, each among 49 healthy
// machines; a machine three of whose five runs ran at half speed (something
// else ran) is not slower, since its best runs are not.
TEST(FleetScreen, TheSlowerAndFasterMachinesAndOnlyThoseAreFlagged) {
  struct Case {
    const char* what;
    TestFigure figure;
    std::vector<double> factors;
    FleetVerdict expected;
    bool ratioBelowOne;
  } cases[] = {
      {"memory 25% slower", kBandwidth, {0.75, 0.75, 0.75, 0.75, 0.75}, FleetVerdict::kSlower, true},
      {"CPU loop 30% longer", kCpuTime, {1.3, 1.3, 1.3, 1.3, 1.3}, FleetVerdict::kSlower, true},
      {"memory 25% faster", kBandwidth, {1.25, 1.25, 1.25, 1.25, 1.25}, FleetVerdict::kFaster, false},
      {"three runs of five at half speed", kBandwidth, {0.5, 1, 0.5, 1, 0.5}, FleetVerdict::kSame, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      Fleetmaker maker(seed);
      maker.AddHealthy("h", 49, c.figure, 1000);
      maker.Add("odd", c.figure, 1000, c.factors);
      Fleet fleet = maker.Screen();
      const ScreenedFigure& odd = Named(fleet, "odd").figures.at(0);
      EXPECT_EQ(FleetVerdictName(odd.verdict), std::string(FleetVerdictName(c.expected)))
          << "seed " << seed << ": ratio " << odd.ratio.value_or(0) << ", z " << odd.z.value_or(0) << ", p "
          << odd.pValue.value_or(1) << ", adjusted " << odd.pAdjusted.value_or(1);
      ASSERT_TRUE(odd.ratio);
      EXPECT_EQ(*odd.ratio < 1, c.ratioBelowOne) << *odd.ratio;
      for (size_t i = 0; i < 49; ++i)
        EXPECT_EQ(VerdictOf(fleet, "h" + std::to_string(i)), FleetVerdict::kSame) << "h" << i << ", seed " << seed;
      EXPECT_EQ(FlaggedSubsystems(fleet).size(), c.expected == FleetVerdict::kSame ? 0u : 1u);
    }
  }
}

// A figure of a few clock ticks: most machines give the same value in
// every run, a few one tick more. One tick is no difference to flag.
TEST(FleetScreen, OneClockTickIsNoDifferenceWhereMostMachinesGiveOneValue) {
  FleetFigures figures;
  std::vector<FleetMachine> machines;
  Median median;
  median.name = "MEM.Seq16";
  median.subsystem = Subsystem::kMemory;
  median.quantity = "bandwidth";
  median.unit = Unit::kMebibytesPerSecond;
  const size_t id = figures.Id(RunKind::kSpeed, *HeadlineOf(median), median);
  for (int m = 0; m < 30; ++m) {
    FleetMachine machine;
    machine.name = machine.source = "m" + std::to_string(m);
    // 200 MiB in 16 ticks, or in 17 for every third machine's runs.
    for (int r = 0; r < 5; ++r) machine.runs.push_back({machine.name, r + 1, {{id, 200000.0 / (m % 3 ? 16 : 17)}}, {}});
    machines.push_back(machine);
  }
  Fleet fleet = Screen(machines, figures);
  EXPECT_TRUE(FlaggedSubsystems(fleet).empty());
  for (const ScreenedMachine& m : fleet.machines) EXPECT_EQ(m.figures[0].verdict, FleetVerdict::kSame) << m.name;
}

// Machines are peers only under one hypervisor (or none), with one key;
// a group of fewer than eight is not screened, nor a machine of fewer than
// three runs; --group-by changes the key.
TEST(FleetScreen, PeersShareTheirHypervisorAndKeyAndSmallGroupsAndShortMachinesAreNotScreened) {
  Fleetmaker maker(7);
  maker.AddHealthy("metal", 10, kBandwidth, 1000);
  maker.AddHealthy("kvm", 10, kBandwidth, 600, "Example CPU", "KVMKVMKVM");
  maker.AddHealthy("hyperv", 7, kBandwidth, 1000, "Example CPU", "Microsoft Hv");
  maker.AddHealthy("other", 9, kBandwidth, 1000, "Other CPU");
  maker.Add("short", kBandwidth, 1000, {1, 1});
  Fleet fleet = maker.Screen();
  // The virtual machines' memory is 40% slower than the metal's: apart,
  // neither is flagged.
  EXPECT_TRUE(FlaggedSubsystems(fleet).empty());
  EXPECT_EQ(Named(fleet, "kvm0").figures[0].group == Named(fleet, "metal0").figures[0].group, false);
  EXPECT_EQ(VerdictOf(fleet, "hyperv3"), FleetVerdict::kTooFewPeers);
  EXPECT_EQ(VerdictOf(fleet, "short"), FleetVerdict::kTooFewRuns);
  EXPECT_NE(Named(fleet, "other0").figures[0].group, Named(fleet, "metal0").figures[0].group);
  const PeerGroup& hyperv = fleet.groups[Named(fleet, "hyperv0").figures[0].group];
  EXPECT_TRUE(hyperv.tooFew);
  EXPECT_EQ(hyperv.key.front(), std::make_pair(std::string("hypervisor"), std::string("Microsoft Hv")));

  // Grouped by memory size alone, "other" joins "metal" (the "short"
  // machine's record matches too); the hypervisors stay apart.
  FleetOptions bySize;
  bySize.groupBy[Subsystem::kMemory] = {PeerField::kMemoryBytes};
  Fleet regrouped = maker.Screen(bySize);
  EXPECT_EQ(Named(regrouped, "other0").figures[0].group, Named(regrouped, "metal0").figures[0].group);
  EXPECT_NE(Named(regrouped, "kvm0").figures[0].group, Named(regrouped, "metal0").figures[0].group);
  EXPECT_EQ(regrouped.groups[Named(regrouped, "metal0").figures[0].group].machines.size(), 20u);
}

// Of twenty runs, the last ten 20% slower: the machine is drifting; its
// steady peers are not.
TEST(FleetScreen, AMachineWhoseLaterRunsAreSlowerIsDrifting) {
  Fleetmaker maker(11);
  for (size_t i = 0; i < 12; ++i) maker.Add("steady" + std::to_string(i), kBandwidth, 1000, std::vector<double>(20, 1));
  std::vector<double> factors(20, 1);
  for (size_t r = 10; r < 20; ++r) factors[r] = 0.8;
  maker.Add("drifting", kBandwidth, 1000, factors);
  Fleet fleet = maker.Screen();
  EXPECT_TRUE(Named(fleet, "drifting").drifting);
  EXPECT_LT(*Named(fleet, "drifting").figures[0].drift.shift, 0);
  for (size_t i = 0; i < 12; ++i) EXPECT_FALSE(Named(fleet, "steady" + std::to_string(i)).drifting) << i;
}
