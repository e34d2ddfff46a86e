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
#include "unit/results/writers/fleet_pages.h"

using namespace marnoscope::results;
using namespace fleet_machines;
using namespace fleet_pages;

namespace {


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
