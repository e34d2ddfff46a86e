// The writers: the model goes in and text comes out, one form a file, each
// form of one kind with the same signature.
// - Runs (json_writer.cpp, csv_writer.cpp, prom_writer.cpp): the runs of
//   the files given, in their order.
// - Comparisons (compare_text_writer.cpp, compare_json_writer.cpp,
//   html_writer.cpp, gnuplot_charts.cpp): a comparison with what is shown
//   beside it.
// - The fleet screen (fleet_text_writer.cpp, prom_writer.cpp,
//   fleet_html_writer.cpp, fleet_charts.cpp): a screened fleet.
// No writer computes a statistic: they read the model and the comparison.
// Every text from outside (file names, brand strings) is made fit to show
// by LabelText and escaped for its form.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/comparison/compare.h"
#include "results/fleet/fleet.h"
#include "results/model/machine.h"
#include "results/model/model.h"

namespace marnoscope::results {

// ---- Runs -----------------------------------------------------------------

// JSON: the runs as one array of documents, indented (json_writer.cpp).
void WriteJson(std::ostream& out, const std::vector<Run>& runs);
// JSON Lines: one document a line.
void WriteJsonLines(std::ostream& out, const std::vector<Run>& runs);
// The long CSV form: one figure per row, RFC 4180 (CRLF line ends, fields
// with a comma, a double quote or a line end quoted), under its header
//   source,kind,subsystem,figure,quantity,repetition,value,unit,run
// Derived figures follow the printed ones; medians have the repetition
// "median". `run` is which run of its source the row belongs to, from 1
// (last, so that the columns before it stand where they always stood).
void WriteCsv(std::ostream& out, const std::vector<Run>& runs);
// Prometheus' text exposition format, for node_exporter's textfile
// collector: one gauge family per kind of figure, named marnoscope_... with
// its base unit (seconds, bytes per second), labelled with the figure, its
// repetition, the run (the source file) and run_index (which run of that
// file, from 1); medians in families of their own ("..._median_..."),
// failures and the processor in info-style gauges. Each family's samples
// stand together. A source given again (its runs numbered from 1 again)
// gets "#2", "#3", ... after the name in its run label.
void WritePrometheus(std::ostream& out, const std::vector<Run>& runs);

// The record of the machine that made the runs, for Prometheus: one series
// marnoscope_machine_info{...} 1 whose labels are what makes a machine's
// peers (the processor and its signature, the hypervisor, the memory's
// total and modules, the volume's model, size and file system) with the
// host name and the system, to be joined onto the figures by instance.
void WriteMachineInfo(std::ostream& out, const Machine& machine);

// The pieces of those forms that a long input streams run by run: one run
// as one indented document; one run's line of JSON Lines, its line end
// included; the CSV header and one run's rows.
void WriteJsonDocument(std::ostream& out, const Run& run);
// With `machine`, the document carries its record in "machine" (what
// fleet reads from JSON Lines).
std::string JsonLine(const Run& run, const Machine* machine = nullptr);
void WriteCsvHeader(std::ostream& out);
void WriteCsvRows(std::ostream& out, const Run& run);

// ---- Comparisons ----------------------------------------------------------

struct PageChart {
  std::string title;
  std::string svg;    // gnuplot's SVG document
  bool wide = false;  // the page's whole width, not half of it
};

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

// ---- The fleet screen -----------------------------------------------------

// The flagged machines first, worst first, by subsystem, each with its
// deciding figure (its median over its runs, its peers' median, the ratio
// and the adjusted p); the drifting machines; one line per group.
void WriteFleetText(std::ostream& out, const Fleet& fleet);
// marnoscope-fleet/1, its JSON Schema docs/marnoscope-fleet-1.schema.json.
void WriteFleetJson(std::ostream& out, const Fleet& fleet);
// The screen as Prometheus series: each machine's ratio to its peers per
// figure, whether it is slower or faster in it (1 or 0), and whether its
// runs drift.
void WriteFleetPrometheus(std::ostream& out, const Fleet& fleet);

// One self-contained page of the screen, as WriteHtml's page is: a summary,
// the flagged machines worst first by subsystem (each with its deciding
// figure: its median with its interval and runs, its peers' median, the
// ratio and the adjusted p), the drifting machines, one row per group, and
// `charts`, FleetCharts as gnuplot drew them (fleet_html_writer.cpp).
void WriteFleetHtml(std::ostream& out, const Fleet& fleet, const std::vector<PageChart>& charts);

// The brand string of the first CPUID report that has one, or "".
std::string MachineName(const std::vector<Run>& machines);

// ---- The page's text and the charts' scripts ------------------------------

// `text` (made fit by LabelText) with &, <, >, " and ' escaped.
std::string HtmlEscape(std::string_view text);

// The <svg> element of an SVG document, without what comes before it (the
// XML declaration); empty when `svg` holds no svg element or holds anything
// that could run or load (a script, a link out of the document).
std::string InlineSvg(const std::string& svg);

// The charts of a comparison as gnuplot scripts for its SVG terminal: bar
// charts of the ratios to the base set on a logarithmic axis (2 and 0.5
// equally far from 1), each bar with its 95% interval and faded where the
// verdict is no clear difference or too few samples; and bar charts of each
// memory family's repetitions. The report program has gnuplot draw them;
// these scripts carry the numbers in inline data blocks and every text from
// outside (file names) only inside single-quoted gnuplot strings, where
// gnuplot expands nothing.
struct ChartScript {
  std::string title;   // what the chart shows, for the page's caption
  std::string script;  // a whole gnuplot script writing one SVG to standard output
  bool wide = false;   // drawn for the page's whole width
};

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

// The fleet's strip charts (fleet_charts.cpp): one per screened group, its
// tested figures side by side, each a strip with a dot per machine at its
// ratio to its peers' median, with its median's 95% interval as ratios to
// the same, on a logarithmic axis that holds every dot and interval whole.
// The ratios within the threshold of 1 are a shaded band; the dots of the
// flagged figures are red and named beside the dot where the name has room,
// each flagged machine first at its dot furthest from 1; the names as
// gnuplot strings.
std::vector<ChartScript> FleetCharts(const Fleet& fleet);
// The groups FleetCharts draws, in the order of its charts.
std::vector<size_t> ChartedGroups(const Fleet& fleet);

}  // namespace marnoscope::results
