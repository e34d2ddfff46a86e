// A machine's history as one self-contained page: what was read, the
// events, the changes worst first, the machines, and the charts. Names,
// sources and record values come from outside and are escaped; the charts
// are gnuplot's SVG, inlined.
#include <ostream>
#include <string>

#include "results/model/machine_folder.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_text.h"
#include "results/writers/history_writers.h"
#include "results/writers/html_page.h"

namespace marnoscope::results {
namespace {

// Streams the page section by section from a History it only reads; WritePageHead opens the body
// and WriteHistoryHtml closes it. The sections are tied together by anchors: a row of the events
// or the changes links to #event-N or #series-N, N being an index into the history's own vectors,
// and WriteCharts puts those ids on its figures. Rows follow EventsLargestFirst and
// ChangesWorstFirst, but the anchors keep the stored index, so the order of the rows does not
// touch the links. The charts come in already drawn, and their order has to match the one
// WriteCharts rebuilds.
constexpr const char* kStyle = R"(td.slower { color: #b42318; font-weight: bold; }
td.faster { color: #1a7f37; font-weight: bold; }
span.source { color: #555; font-size: 90%; }
ul.record { margin: 0; padding-left: 16px; }
)";

// Gives the ratio twice, plain and as a percentage, then the interval's two ends when there is
// one. "(range)" marks an interval that is the samples' range and not a 95% one. The interval is
// optional because a change may lack it; an event passes one each time.
std::string Ratio(double ratio, const std::optional<RatioEstimate>& interval) {
  std::string text = RatioText(ratio) + " (" + PercentText(ratio) + ")";
  if (interval)
    text += " [" + RatioText(interval->interval.low) + ", " + RatioText(interval->interval.high) + "]" +
            (interval->range ? " (range)" : "");
  return text;
}

// The index counts within this machine's own runs, so the change and the machine must belong
// together, and the run must have its made set, as its stamp is read directly. The result is
// finished markup with the source already escaped; escaping it again would show the tags.
std::string RunCell(const HistoryMachine& machine, size_t run) {
  return StampDateText(machine.runs[run].made->stamp) + "<br/><span class=\"source\">" +
         HtmlEscape(machine.runs[run].source) + "</span>";
}

void WriteSummary(std::ostream& out, const History& history) {
  size_t tooFew = 0;
  // Each comparison adds 0 or 1, so this counts series: a machine with two short series counts
  // twice.
  for (const HistorySeries& s : history.series) tooFew += s.verdict == SeriesVerdict::kTooFewRuns;
  // The limits in the prose are read from kSideRuns and the history, so the explanation follows
  // the values in force. The threshold is held as a fraction: 0.05 is written as 5%.
  out << "<section id=\"summary\">\n<h2>Summary</h2>\n<ul class=\"summary\">\n<li>" << history.machines.size()
      << " machines, " << history.series.size() << " series of a machine&#39;s subsystem (" << tooFew
      << " with too few runs to tell)</li>\n<li>" << history.changes.size() << " changes, "
      << history.events.size() << " events</li>\n</ul>\n"
      << "<p>Each machine&#39;s runs in the order made, per subsystem: a run&#39;s level is the mean of its "
         "figures&#39; logarithms, each centred on its median over the machine&#39;s runs and turned so that "
         "higher is better. A change is a step in that level, found by binary segmentation: in each segment, "
         "each split where the machine&#39;s record changed is tested alone (Mann-Whitney U), the search over "
         "every split is one test more (the maximally selected rank statistic, with Lausen, Sauerbrei and "
         "Schumacher&#39;s bound), and the segment&#39;s p is the smallest of them times their count; at least "
      << kSideRuns
      << " runs on each side, its p-value adjusted over every test of every machine and subsystem by "
         "Benjamini-Hochberg of at most "
      << ShortText(history.alpha) << ", and the geometric mean of its figures&#39; ratios (the median after over "
      << "the median before, higher is better) more than " << ShortText(history.threshold * 100)
      << "% from 1. The changes of one peer group that enclose one moment are an event; beside it, each record "
         "field that changed on its machines, against how often it changed on the group&#39;s others in its "
         "window (Fisher&#39;s exact test, one-sided, adjusted over every field of every event).</p>\n</section>\n";
}

void WriteEvents(std::ostream& out, const History& history) {
  // With no event the section is left out altogether, heading included, while WriteChanges keeps
  // its own section and says that nothing changed.
  if (history.events.empty()) return;
  out << "<section id=\"events\">\n<h2>Events</h2>\n<table class=\"events\">\n<thead>\n<tr><th>event</th>"
         "<th>group</th><th>machines</th><th>ratio [95% interval]</th><th>between</th><th>what changed on them</th>"
         "</tr>\n</thead>\n<tbody>\n";
  size_t index = 0;
  // Two numbers are in play: e, the position in history.events, names the anchor, and index,
  // counted from 1 down the sorted rows, is what the reader sees. If the largest event is stored
  // at 3, its row shows 1 and links to #event-3.
  for (size_t e : EventsLargestFirst(history)) {
    const HistoryEvent& event = history.events[e];
    const HistoryGroup& group = history.groups[event.group];
    out << "<tr><td class=\"number\"><a href=\"#event-" << e << "\">" << ++index << "</a></td><td>"
        << HtmlEscape(GroupTitle(group.subsystem, group.key)) << "</td><td class=\"number "
        << (event.slower ? "slower" : "faster") << "\">" << event.changes.size() << " of " << group.machines.size()
        << (event.slower ? " slower" : " faster") << "</td><td class=\"number\">"
        << Ratio(event.ratio.median, RatioEstimate{event.ratio.interval, event.ratio.range}) << "</td><td>"
        << StampDateText(event.from) << " to " << StampDateText(event.to) << "</td><td><ul class=\"record\">";
    // The first pair of counts is about the event's own machines, the second about the others of
    // the group. A field without an adjusted p is shown with p = 1, which claims nothing.
    for (const EventField& f : event.fields)
      out << "<li>" << HtmlEscape(f.field) << " " << HtmlEscape(f.before) << " &#8594; " << HtmlEscape(f.after)
          << " on " << f.changed << " of the " << event.changes.size() << ", and on " << f.othersChanged
          << " of the " << f.others << " others, p adjusted " << FleetPValueText(f.pAdjusted.value_or(1)) << "</li>";
    // An event without changed fields gets this one item, so that the cell tells "nothing found"
    // from a cell left blank.
    if (event.fields.empty()) out << "<li>nothing in their records changed</li>";
    out << "</ul></td></tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

void WriteChanges(std::ostream& out, const History& history) {
  out << "<section id=\"changes\">\n<h2>Changes</h2>\n";
  // This early return skips the table's closing tags, so the branch has to close the section
  // itself.
  if (history.changes.empty()) {
    out << "<p>No machine changed.</p>\n</section>\n";
    return;
  }
  out << "<p>Slower first, the furthest from 1 first.</p>\n<table class=\"changes\">\n<thead>\n<tr><th>machine</th>"
         "<th>subsystem</th><th>ratio [95% interval]</th><th>p adjusted</th><th>last run before</th>"
         "<th>first run after</th><th>runs before, after</th><th>what changed in the record</th></tr>\n</thead>\n"
         "<tbody>\n";
  for (size_t c : ChangesWorstFirst(history)) {
    const HistoryChange& change = history.changes[c];
    const HistoryMachine& machine = history.machines[change.machine];
    // The link names the series and not the change, since a chart covers a whole series: two steps
    // in one series lead to the same figure. The ratio is dereferenced without a test, so each
    // change listed must have one.
    out << "<tr><td><a href=\"#series-" << change.series << "\">" << HtmlEscape(machine.name) << "</a></td><td>"
        << SubsystemName(change.subsystem) << "</td><td class=\"number " << (change.Slower() ? "slower" : "faster")
        << "\">" << Ratio(*change.ratio, change.interval) << "</td><td class=\"number\">"
        << FleetPValueText(change.pAdjusted.value_or(1)) << "</td><td>" << RunCell(machine, change.lastBefore)
        << "</td><td>" << RunCell(machine, change.firstAfter) << "</td><td class=\"number\">" << change.runsBefore
        << ", " << change.runsAfter << "</td><td><ul class=\"record\">";
    for (const FieldChange& f : change.record)
      out << "<li>" << HtmlEscape(f.field) << " " << HtmlEscape(f.before) << " &#8594; " << HtmlEscape(f.after)
          << "</li>";
    if (change.record.empty()) out << "<li>nothing in the record changed</li>";
    out << "</ul></td></tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

void WriteMachines(std::ostream& out, const History& history) {
  out << "<section id=\"machines\">\n<h2>Machines</h2>\n<table class=\"machines\">\n<thead>\n<tr><th>machine</th>"
         "<th>runs</th><th>from</th><th>to</th><th>states</th><th>subsystems</th></tr>\n</thead>\n<tbody>\n";
  // One string per machine, at the machine's own index. A single pass over the series fills them
  // all, so the rows below need no search, and a machine's verdicts keep the order of
  // history.series. A machine without a series keeps an empty cell.
  std::vector<std::string> verdicts(history.machines.size());
  for (const HistorySeries& s : history.series)
    verdicts[s.machine] += std::string(verdicts[s.machine].empty() ? "" : ", ") + SubsystemName(s.subsystem) + " " +
                           SeriesVerdictName(s.verdict);
  for (size_t m = 0; m < history.machines.size(); ++m) {
    const HistoryMachine& machine = history.machines[m];
    out << "<tr><td>" << HtmlEscape(machine.name) << "<br/><span class=\"source\">" << HtmlEscape(machine.source)
        << "</span></td><td class=\"number\">" << machine.runs.size() << "</td><td>"
        << StampDateText(machine.runs.front().made->stamp) << "</td><td>"
        << StampDateText(machine.runs.back().made->stamp) << "</td><td class=\"number\">" << machine.states.size()
        << "</td><td>" << verdicts[m] << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

void WriteCharts(std::ostream& out, const History& history, const std::vector<PageChart>& charts) {
  if (charts.empty()) return;
  out << "<section id=\"charts\">\n<h2>Charts</h2>\n<p>Time runs left to right, by the start of each run&#39;s "
         "set (where runs share a start, as those of a set of --runs N do, by their order). In a machine&#39;s chart each dot is a run&#39;s level as a ratio to the median of its first "
         "segment (a ring: a run set aside), each step a segment&#39;s median with its 95% interval shaded, and each dashed line a change "
         "of the machine&#39;s record, named by its fields. In an event&#39;s chart each line is one of its "
         "machines, each run as a ratio to that machine&#39;s own median before its change; the shaded span is "
         "the event&#39;s window.</p>\n<div class=\"charts\">\n";
  // Rebuilds the order in which HistoryCharts draws: the events' charts, then those of
  // ChartedSeries. A chart carries no id of its own, so position is the only tie. With 2 events
  // and 3 series, charts[2] gets the id of the first series. A change of order on one side alone
  // would send links to the wrong chart.
  std::vector<std::string> ids;
  for (size_t e : EventsLargestFirst(history)) ids.push_back("event-" + std::to_string(e));
  for (size_t s : ChartedSeries(history)) ids.push_back("series-" + std::to_string(s));
  for (size_t c = 0; c < charts.size(); ++c) {
    out << "<figure class=\"chart\"";
    // A chart beyond the known ids is still drawn, only without an anchor.
    if (c < ids.size()) out << " id=\"" << ids[c] << "\"";
    // The caption is escaped but the SVG goes out as it is, because it is markup; it must already
    // be a single element fit to stand inside a page.
    out << ">\n<figcaption>" << HtmlEscape(charts[c].title) << "</figcaption>\n" << charts[c].svg << "\n</figure>\n";
  }
  out << "</div>\n</section>\n";
}

}  // namespace

void WriteHistoryHtml(std::ostream& out, const History& history, const std::vector<PageChart>& charts) {
  // The page's own rules come last, so they win over the shared ones where both match with equal
  // weight. The title is passed raw, since WritePageHead escapes it.
  WritePageHead(out, "Marnoscope history: " + std::to_string(history.machines.size()) + " machines",
                std::string(kPageStyle) + kChartStyle + kStyle);
  out << "<h1>Marnoscope history</h1>\n";
  WriteSummary(out, history);
  WriteEvents(out, history);
  WriteChanges(out, history);
  WriteMachines(out, history);
  WriteCharts(out, history, charts);
  out << "</body>\n</html>\n";
}

}  // namespace marnoscope::results
