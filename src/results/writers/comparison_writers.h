// The writers of a comparison (compare_text_writer.cpp,
// compare_json_writer.cpp, html_writer.cpp, gnuplot_charts.cpp): a
// comparison with what is shown beside it, as a text table, JSON, one HTML
// page and gnuplot charts. The charts: bar charts of the ratios to the base
// set on a logarithmic axis (2 and 0.5 equally far from 1), each bar with
// its 95% interval and faded where the verdict is no clear difference or
// too few samples; the runs as points; and bar charts of each memory
// family's repetitions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "results/comparison/compare.h"
#include "results/model/model.h"
#include "results/writers/page_charts.h"

namespace marnoscope::results {

// What the writers of a comparison read: the comparison, the machines'
// CPUID reports (runs of kind cpuid), and, for the page, its charts as
// gnuplot drew them.
struct ComparisonReport {
  Comparison comparison;
  std::vector<Run> machines;
  std::vector<PageChart> charts;
};

// The aligned text table with its notes of what is missing and why
// (compare_text_writer.cpp).
void WriteCompareText(std::ostream& out, const ComparisonReport& report);
// The JSON form, its members in a fixed order ("schema" first); its JSON
// Schema is docs/marnoscope-comparison-3.schema.json.
void WriteCompareJson(std::ostream& out, const ComparisonReport& report);
// One self-contained HTML page: the machines' CPUID summaries, the
// comparison table and the charts, inlined as SVG. The page loads nothing:
// no script, no style sheet, no image from elsewhere, and says so in its
// content security policy. It is also well-formed XML (html_writer.cpp).
void WriteHtml(std::ostream& out, const ComparisonReport& report);
// The gnuplot script of the headline chart (HeadlineChart), the machine
// named after the first CPUID report's brand string; nothing where the base
// has no headline figure.
void WritePlotScript(std::ostream& out, const ComparisonReport& report);

// One bar chart per subsystem: its figures, the sets after the base side
// by side, each bar the set's ratio to the base. Subsystems with no ratio
// at all have no chart, nor has a comparison of one set.
std::vector<ChartScript> SubsystemCharts(const Comparison& comparison);

// One chart per subsystem of every run: each headline figure a cluster of
// a column per set, each run a point (its median over its repetitions)
// relative to the base set's median, left to right in the order made, and
// the set's median and 95% interval over the points.
std::vector<ChartScript> RunCharts(const Comparison& comparison);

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
