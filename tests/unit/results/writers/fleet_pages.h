// What the tests of the fleet's page and of its charts share: a fleet's
// charts drawn by the real gnuplot, the page and the screen's JSON written
// where tests/support/check_strips.py reads them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "results/writers/fleet_writers.h"
#include "support/test_support.h"

namespace fleet_pages {

using namespace marnoscope::results;

class FleetPageTest : public TempDirTest {};

inline std::string Support(const std::string& name) {
  return ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/support/" + name);
}

// The charts of `fleet` as gnuplot draws them, from its scripts.
inline std::vector<PageChart> Drawn(const Fleet& fleet) {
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

inline void WritePage(const Fleet& fleet, const std::vector<PageChart>& charts) {
  std::ofstream page("page.html");
  WriteFleetHtml(page, fleet, charts);
  std::ofstream json("fleet.json");
  WriteFleetJson(json, fleet);
}

inline const std::vector<double> kFive(5, 1);
inline std::vector<double> Five(double factor) { return std::vector<double>(5, factor); }

}  // namespace fleet_pages
