// The fleet's strip charts drawn by the real gnuplot over fleets screened
// here: each dot and interval where the screen puts it, inside an axis
// that fits them (tests/support/check_strips.py).
#include <gtest/gtest.h>

#include "unit/results/fleet_machines.h"
#include "unit/results/writers/fleet_pages.h"

using namespace marnoscope::results;
using namespace fleet_machines;
using namespace fleet_pages;

// Each chart, drawn by gnuplot: a dot per tested machine and figure at its
// ratio with its interval, the flagged ones red and named, all inside an
// axis that fits them, from a fleet whose ratios stay near 1 to ones with a
// machine twenty times slower or three times faster; the band of the
// threshold, or none.
TEST_F(FleetPageTest, EachChartHoldsEveryMachineAtItsRatioInsideAnAxisThatFitsThem) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v gnuplot").exitCode == 0, "needs gnuplot (Debian gnuplot-nox)");
  struct Odd {
    std::string name;
    double cpu, memory;
  };
  struct Case {
    const char* what;
    std::vector<Odd> odd;
    double threshold;
  } cases[] = {
      {"one machine 25% slower in memory", {{"slow", 1, 0.75}}, kDefaultFleetThreshold},
      {"one twenty times slower, one three times faster",
       {{"broken \"disk\" '`touch y`' \"; system(\"touch y\"); \" <b>\n", 1, 0.05}, {"fast", 3, 3}},
       kDefaultFleetThreshold},
      {"ten flagged in one strip, the threshold 0",
       {{"a.example.org", 1, 0.6}, {"b.example.org", 1, 0.63}, {"c.example.org", 1, 0.66}, {"d.example.org", 1, 0.69},
        {"e.example.org", 1, 0.72}, {"f.example.org", 1, 0.75}, {"g.example.org", 1, 0.78},
        {"h.example.org", 1, 0.81}, {"i.example.org", 1, 1.3}, {"j.example.org", 1, 1.4}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fleetmaker maker(17);
    for (int i = 0; i < 30; ++i)
      maker.Add("healthy" + std::to_string(i), {{kCpuTime, 400, kFive}, {kBandwidth, 9000, kFive}, {kSeq16, 7000, kFive}});
    for (const Odd& o : c.odd)
      maker.Add(o.name, {{kCpuTime, 400, Five(1 / o.cpu)}, {kBandwidth, 9000, Five(o.memory)}, {kSeq16, 7000, Five(o.memory)}});
    // Two machines of three runs, whose interval is their runs' range.
    for (int i = 0; i < 2; ++i)
      maker.Add("short" + std::to_string(i), {{kCpuTime, 400, {1, 1, 1}}, {kBandwidth, 9000, {1, 1, 1}}});
    FleetOptions options;
    options.threshold = c.threshold;
    Fleet fleet = maker.Screen(options);
    WritePage(fleet, Drawn(fleet));
    // No machine escapes the names' quotes: gnuplot ran no command.
    EXPECT_FALSE(FileExists("y"));

    CommandResult check = RunShell("/usr/bin/python3 " + Support("check_strips.py") + " page.html fleet.json");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    int charts = 0, dots = 0, names = 0;
    ASSERT_EQ(std::sscanf(check.out.c_str(), "charts_checked=%d dots_checked=%d names_checked=%d", &charts, &dots, &names),
              3)
        << check.out;
    // What the screen tested, and flagged, is what the charts hold.
    size_t tested = 0;
    std::set<std::pair<size_t, std::string>> flagged;  // a machine in a chart
    for (const ScreenedMachine& m : fleet.machines)
      for (const ScreenedFigure& f : m.figures) {
        tested += f.pSlower.has_value();
        if (f.verdict == FleetVerdict::kSlower || f.verdict == FleetVerdict::kFaster) flagged.insert({f.group, m.name});
      }
    EXPECT_EQ(charts, 2);  // the CPU and the memory, the subsystems measured
    EXPECT_EQ(size_t(dots), tested);
    EXPECT_EQ(size_t(names), flagged.size());
    EXPECT_GE(flagged.size(), c.odd.size());
  }
}
