// The writers of a machine's history (history_text_writer.cpp, which
// writes the JSON of history/history_json.cpp too; prom_writer.cpp;
// history_html_writer.cpp; history_charts.cpp): text, JSON, Prometheus
// series and one HTML page with its charts.
#pragma once

#include <ostream>
#include <vector>

#include "results/history/history.h"
#include "results/writers/page_charts.h"

namespace marnoscope::results {

// The events first, the most machines first; then each clear change,
// slower first and worst first, with what a person can check (the runs
// either side with their dates and files, each figure's medians and
// ratio, what changed in the record); then a line per machine.
void WriteHistoryText(std::ostream& out, const History& history);
// marnoscope-history/1, its JSON Schema docs/marnoscope-history-1.schema.json.
void WriteHistoryJson(std::ostream& out, const History& history);
// The changes as series: per machine, subsystem and change, its ratio and
// the time of its first run after (seconds since 1970); per series,
// whether it changed; per event, its machines and ratio.
void WriteHistoryPrometheus(std::ostream& out, const History& history);

// One self-contained page: a summary, the events, the changes and
// `charts`, HistoryCharts as gnuplot drew them.
void WriteHistoryHtml(std::ostream& out, const History& history, const std::vector<PageChart>& charts);

// One chart per machine and subsystem with a change, and one per event
// (history_charts.cpp): every run over time, each segment's median level a
// step with its interval, each record change a vertical mark named by its
// field; per event, its machines' levels each relative to its own before
// the change.
std::vector<ChartScript> HistoryCharts(const History& history);
// The series HistoryCharts draws after the events' charts, in its order:
// those that changed, and every one that could be screened where the
// history holds at most kEveryChartMachines machines.
inline constexpr size_t kEveryChartMachines = 8;
std::vector<size_t> ChartedSeries(const History& history);

}  // namespace marnoscope::results
