// The fleet's page over fleets screened here, whose flagged machines are
// known: the table's order, a row per group, the names from outside as
// text; and its strip charts drawn by the real gnuplot, each dot and
// interval where the screen puts it (tests/support/check_strips.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "results/writers/fleet_writers.h"
#include "support/test_support.h"
#include "unit/results/fleet_machines.h"

using namespace marnoscope::results;
using namespace fleet_machines;

namespace {

class FleetPageTest : public TempDirTest {};

std::string Support(const std::string& name) {
  return ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/" + name);
}

// The machine cells of the flagged table's rows, in their order.
std::vector<std::string> FlaggedRows(const std::string& page) {
  std::vector<std::string> names;
  const std::string start = "<tr class=\"flagged ";
  for (size_t at = page.find(start); at != std::string::npos; at = page.find(start, at + 1)) {
    size_t cell = page.find("<td class=\"machine\">", at) + 20;
    names.push_back(page.substr(cell, page.find("<br/>", cell) - cell));
  }
  return names;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The charts of `fleet` as gnuplot draws them, from its scripts.
std::vector<PageChart> Drawn(const Fleet& fleet) {
  std::vector<PageChart> charts;
  for (const ChartScript& script : FleetCharts(fleet)) {
    std::ofstream("chart.gp") << script.script;
    CommandResult r = RunShell("gnuplot < chart.gp");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << script.title;
    charts.push_back({script.title, InlineSvg(r.out)});
    EXPECT_NE(charts.back().svg, "") << script.title;
  }
  return charts;
}

void WritePage(const Fleet& fleet, const std::vector<PageChart>& charts) {
  std::ofstream page("page.html");
  WriteFleetHtml(page, fleet, charts);
  std::ofstream json("fleet.json");
  WriteFleetJson(json, fleet);
}

const std::vector<double> kFive(5, 1);
std::vector<double> Five(double factor) { return std::vector<double>(5, factor); }

}  // namespace

// Twenty machines of one kind, four of them flagged: a CPU loop 30% longer,
// memory 30% and 20% slower and 25% faster; four machines of another kind,
// too few to screen. The table lists the four, subsystem by subsystem,
// slower before faster and the slowest first; each group has its row, and
// the charted ones their chart. Every name, key and source is text.
TEST_F(FleetPageTest, TheFlaggedMachinesComeWorstFirstBySubsystemAndEachGroupHasItsRow) {
  Fleetmaker maker(5);
  auto add = [&](const std::string& name, double cpu, double memory, const std::string& brand = "Example CPU") {
    maker.Add(name, {{kCpuTime, 400, Five(cpu)}, {kBandwidth, 9000, Five(memory)}, {kSeq16, 7000, Five(memory)}},
              brand);
  };
  for (int i = 0; i < 16; ++i) add("healthy" + std::to_string(i), 1, 1);
  add("cpu <slow> & co", 1.3, 1);
  add("it's \"slower\"\nby 20%", 1, 0.8);
  add("slow'est", 1, 0.7);
  add("<script>alert(1)</script>", 1, 1.25);
  for (int i = 0; i < 4; ++i) add("other" + std::to_string(i), 1, 1, "Other <CPU> \"x\"");
  Fleet fleet = maker.Screen();

  std::vector<PageChart> charts;
  for (const ChartScript& script : FleetCharts(fleet))
    charts.push_back({script.title, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\" height=\"1\"/></svg>"});
  WritePage(fleet, charts);
  const std::string page = ReadWholeFile("page.html");

  EXPECT_EQ(FlaggedRows(page),
            (std::vector<std::string>{"cpu &lt;slow&gt; &amp; co", "slow&#39;est", "it&#39;s &quot;slower&quot;?by 20%",
                                      "&lt;script&gt;alert(1)&lt;/script&gt;"}));
  EXPECT_EQ(Count(page, "<td class=\"verdict slower\">slower</td>"), 3u);
  EXPECT_EQ(Count(page, "<td class=\"verdict faster\">faster</td>"), 1u);
  // Each subsystem's header before its rows: CPU, then memory.
  size_t cpu = page.find("<tr class=\"subsystem\"><th colspan=\"10\">CPU</th></tr>");
  size_t memory = page.find("<tr class=\"subsystem\"><th colspan=\"10\">memory</th></tr>");
  ASSERT_NE(cpu, std::string::npos);
  ASSERT_NE(memory, std::string::npos);
  EXPECT_LT(cpu, page.find("cpu &lt;slow&gt;"));
  EXPECT_LT(page.find("cpu &lt;slow&gt;"), memory);

  // Two kinds of machine in the CPU and the memory, two too few to screen;
  // no group of the file and IO figures, which no machine has.
  ASSERT_EQ(fleet.groups.size(), 4u);
  EXPECT_EQ(Count(page, "<tr class=\"group"), 4u);
  EXPECT_EQ(Count(page, "<tr class=\"group too_few\">"), 2u);
  EXPECT_EQ(Count(page, "too few peers: 4 with 3 runs or more, fewer than 8"), 2u);
  EXPECT_EQ(Count(page, "too few peers: 0 with"), 0u);
  EXPECT_NE(page.find("processor: Other &lt;CPU&gt; &quot;x&quot;"), std::string::npos);
  // The screened groups with a figure (cpu and memory) have a chart; each
  // link to a group goes to one.
  ASSERT_EQ(charts.size(), 2u);
  std::set<std::string> ids;
  for (size_t at = page.find("<figure class=\"chart\" id=\""); at != std::string::npos;
       at = page.find("<figure class=\"chart\" id=\"", at + 1)) {
    size_t start = at + 26;
    ids.insert(page.substr(start, page.find('"', start) - start));
  }
  EXPECT_EQ(ids.size(), 2u);
  size_t links = 0;
  for (size_t at = page.find("href=\"#"); at != std::string::npos; at = page.find("href=\"#", at + 1), ++links)
    EXPECT_EQ(ids.count(page.substr(at + 7, page.find('"', at + 7) - at - 7)), 1u) << page.substr(at, 30);
  EXPECT_EQ(links, 4u + 2u);  // the flagged machines' groups, the charted groups' rows
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<li>24 machines in 4 groups: 2 screened, 2 with too few peers</li>"), std::string::npos);

  CommandResult markup = RunShell("/usr/bin/python3 " + Support("check_page.py") + " page.html");
  EXPECT_EQ(markup.exitCode, 0) << markup.out;
}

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
