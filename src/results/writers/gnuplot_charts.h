// The charts of a comparison as gnuplot scripts for its SVG terminal: bar
// charts of the ratios to the base set on a logarithmic axis (2 and 0.5
// equally far from 1), each bar with its 95% interval and faded where the
// verdict is no clear difference or too few samples; and bar charts of each
// memory family's repetitions. gnuplot draws them (gnuplot_process.h); these scripts carry
// the numbers in inline data blocks and every text from outside (file
// names) only inside single-quoted gnuplot strings, where gnuplot expands
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/comparison/compare.h"
#include "results/model/model.h"

namespace marnoscope::results {

struct ChartScript {
  std::string title;   // what the chart shows, for the page's caption
  std::string script;  // a whole gnuplot script writing one SVG to standard output
};

// The colour of the n-th run (or repetition) in every chart.
std::string ChartColour(size_t n);
// The pale form of that colour, for bars of no clear difference.
std::string FadedColour(size_t n);
// The pale form of any "#rrggbb" colour.
std::string Faded(const std::string& colour);

// `text` as a single-quoted gnuplot string: shown as it stands.
std::string GnuplotString(std::string_view text);

// One bar chart per subsystem: its figures, the sets after the base side
// by side, each bar the set's ratio to the base. Subsystems with no ratio
// at all have no chart, nor has a comparison of one set.
std::vector<ChartScript> SubsystemCharts(const Comparison& comparison);

// Every headline figure in one chart, grouped by subsystem, normalised to
// the base set; of a comparison of one set, its SpreadChart.
ChartScript HeadlineChart(const Comparison& comparison, const std::string& machine = "");

// Every headline figure of the base set: its median's 95% interval
// relative to the median, as error bars around 1.
ChartScript SpreadChart(const Comparison& comparison, const std::string& machine = "");

// For each memory family that any run repeats, the bandwidth of every
// repetition of its passes, grouped by run.
std::vector<ChartScript> RepetitionCharts(const std::vector<Run>& runs);

}  // namespace marnoscope::results
