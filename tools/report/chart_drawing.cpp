// A chart drawn by gnuplot for the page.
#include "chart_drawing.h"

#include <iostream>

#include "system/gnuplot_process.h"

using marnoscope::results::ChartScript;
using marnoscope::results::PageChart;

// Runs gnuplot on a script and keeps its SVG, passed through InlineSvg, with the script's title
// and width flag; a set of scripts stops at the first failure.
bool DrawChart(const ChartScript& script, PageChart* chart) {
  std::string svg, error;
  if (!RunGnuplot(script.script, &svg, &error)) {
    std::cerr << "marnoscope-report: " << error << '\n';
    return false;
  }
  chart->title = script.title;
  chart->wide = script.wide;
  chart->svg = marnoscope::results::InlineSvg(svg);
  if (chart->svg.empty()) {
    std::cerr << "marnoscope-report: gnuplot wrote no plain SVG chart for \"" << script.title << "\"\n";
    return false;
  }
  return true;
}

bool DrawCharts(const std::vector<ChartScript>& scripts, std::vector<PageChart>* charts) {
  for (const ChartScript& script : scripts) {
    PageChart chart;
    // Charts drawn before a failure stay in `charts`, so the vector is complete only when the
    // result is true.
    if (!DrawChart(script, &chart)) return false;
    charts->push_back(std::move(chart));
  }
  return true;
}
