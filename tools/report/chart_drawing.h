// A chart drawn by gnuplot for the page.
#pragma once

#include <vector>

#include "results/writers/page_charts.h"

// Exit status of html and plot when a chart cannot be drawn (no gnuplot,
// gnuplot failed) or the output cannot be written.
inline constexpr int kCannotDraw = 1;

// Draws the chart with gnuplot into `chart` (its <svg> element). False,
// with one message on standard error, on failure.
bool DrawChart(const marnoscope::results::ChartScript& script, marnoscope::results::PageChart* chart);
// Every chart of a page, drawn before anything is written; false at the
// first that cannot be.
bool DrawCharts(const std::vector<marnoscope::results::ChartScript>& scripts,
                std::vector<marnoscope::results::PageChart>* charts);
