// The fleet screen as one self-contained page: what was screened, the
// flagged machines worst first by subsystem, the groups, and a strip chart
// of each screened group. Machine names, sources and the groups' keys come
// from the records and are escaped; the charts are gnuplot's SVG, inlined.
#include <cstdio>
#include <ostream>
#include <string>

#include "results/writers/html_page.h"
#include "results/model/number_text.h"
#include "results/writers/fleet_writers.h"

namespace marnoscope::results {
namespace {

// Writes an already screened fleet as a page, straight to the stream, section by section.
// WriteFleetHtml fetches the flagged subsystems and the charted groups once and hands the same
// lists to the section writers, so that counts, rows, links and charts agree. A group's index in
// fleet.groups is its number on the page, and the id "group-N" on its chart is the target of the
// links in both tables. Text from the records goes through HtmlEscape, while the SVG of a chart
// goes out as it is. The class rules below take effect through the verdict's name, which the rows
// use as a class.
constexpr const char* kStyle = R"(td.verdict.slower { color: #b42318; font-weight: bold; }
td.verdict.faster { color: #1a7f37; font-weight: bold; }
td.source, span.source { color: #555; font-size: 90%; }
tr.subsystem th { text-align: left; background: #eee; }
tr.too_few td { color: #777; }
figure.chart { width: min-content; }
figure.chart svg { width: auto; }
)";

// Only 1 takes the singular, so an empty count reads "0 machines".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The ratios that are never flagged: "1/1.05 to 1.05 (&#177;5% of 1)".
std::string Band(const Fleet& fleet) {
  const std::string edge = ShortText(1 + fleet.threshold), percent = ShortText(fleet.threshold * 100);
  // The lower edge is the reciprocal of the upper one, which makes the band symmetric as a factor:
  // with a threshold of 0.05 it starts at 1/1.05, about 0.952, and not at 0.95.
  return std::string("1/") + edge + " to " + edge + " (&#177;" + percent + "% of 1)";
}

std::string Value(double value, Unit unit) { return ValueText(value) + " " + UnitName(unit); }

// Counts first and writes afterwards, since the totals stand at the top of the page. The
// threshold, alpha and the limits on runs and peers are read from the fleet and the constants, but
// the "95%" and "fewer than 6" of the prose are literals and have to be kept in step by hand.
void WriteSummary(std::ostream& out, const Fleet& fleet, const std::vector<FlaggedSubsystem>& flagged) {
  size_t screened = 0, drifting = 0, slower = 0;
  // A bool adds 0 or 1, so this counts the groups with enough peers; the rest are reported as
  // groups with too few.
  for (const PeerGroup& g : fleet.groups) screened += !g.tooFew;
  for (const ScreenedMachine& m : fleet.machines) drifting += m.drifting;
  // One mark per machine, because a machine can be flagged in several subsystems: one flagged in
  // two adds 2 to the flagged subsystems but 1 to the machines.
  std::vector<bool> machineFlagged(fleet.machines.size(), false);
  for (const FlaggedSubsystem& f : flagged) {
    const size_t m = f.machine, s = f.subsystem;
    machineFlagged[m] = true;
    // Only the slower ones are counted. The faster ones are printed as the remainder, which holds
    // as long as the list has no other verdict in it.
    slower += fleet.machines[m].subsystems[s].verdict == FleetVerdict::kSlower;
  }
  size_t machines = 0;
  for (bool f : machineFlagged) machines += f;
  out << "<section id=\"summary\">\n<h2>Summary</h2>\n<ul class=\"summary\">\n"
      << "<li>" << Plural(fleet.machines.size(), "machine", "machines") << " in "
      << Plural(fleet.groups.size(), "group", "groups") << ": " << screened << " screened, "
      << fleet.groups.size() - screened << " with too few peers</li>\n"
      << "<li>" << Plural(flagged.size(), "flagged subsystem", "flagged subsystems") << " ("
      << slower << " slower, " << flagged.size() - slower << " faster), of "
      << Plural(machines, "machine", "machines") << "</li>\n"
      << "<li>" << Plural(drifting, "machine", "machines") << " whose runs drift</li>\n</ul>\n"
      << "<p>Each machine is screened against its peers: the machines of its own kind, per subsystem (the "
         "group&#39;s key names what they share; the hypervisor always). Per figure, its median over its runs, "
         "with that median&#39;s 95% interval (the range of its runs where it has fewer than 6), is set beside "
         "its peers&#39; median, the median of the other machines&#39; medians; the ratio is higher where the "
         "machine is better (a rate&#39;s ratio is its median over its peers&#39;, a time&#39;s the peers&#39; "
         "over its own). A figure is slower where even the machine&#39;s best runs (the mean best of "
      << kBestOf << ") lie below those of the group, faster where even its worst runs lie above. A machine is "
         "flagged in a subsystem by the mean of its figures&#39; distances from the group&#39;s, tested against "
         "the same of every machine of the group, with a p-value adjusted over every machine, subsystem and "
         "direction of the fleet by Benjamini-Hochberg of at most "
      << fleet.alpha << ", and its mean ratio outside " << Band(fleet)
      << ". A group of fewer than " << kFewestPeers << " machines with " << kFewestRuns
      << " runs or more is not screened.</p>\n</section>\n";
}

// One row of ten cells, in the order of the header in WriteFlagged: three for the machine, six for
// its deciding figure and one for the group. A column added here needs one there, and a wider
// colspan in the subsystem rows.
void WriteFlaggedRow(std::ostream& out, const Fleet& fleet, size_t m, size_t s) {
  const ScreenedMachine& machine = fleet.machines[m];
  const ScreenedSubsystem& sum = machine.subsystems[s];
  // The name serves as the visible word and as a class of both the row and the cell, so renaming a
  // verdict also means changing kStyle.
  const char* verdict = FleetVerdictName(sum.verdict);
  out << "<tr class=\"flagged " << verdict << "\"><td class=\"machine\">" << HtmlEscape(machine.name)
      << (machine.drifting ? " (its runs drift)" : "") << "<br/><span class=\"source\">"
      << HtmlEscape(machine.source) << "</span></td><td class=\"verdict " << verdict << "\">" << verdict
      << "</td><td class=\"number\">" << sum.FiguresAsVerdict() << " of " << sum.TestedFigures()
      << "</td>";
  const ScreenedFigure* f = DecidingFigure(fleet, machine, sum);
  // Without a deciding figure one empty cell spans its six columns, which keeps the group's number
  // under its own heading.
  if (!f) {
    out << "<td colspan=\"6\"></td>";
  } else {
    const FleetFigure& figure = fleet.figures[f->figure];
    // The peers' median, the ratio and the adjusted p are optional, and a missing one shows as
    // "-". The interval's ends carry no unit, as the median before them has it.
    out << "<td class=\"figure\">" << HtmlEscape(figure.label) << "</td><td class=\"number\">"
        << Value(f->estimate.median, figure.unit) << " [" << ValueText(f->estimate.interval.low) << ", "
        << ValueText(f->estimate.interval.high) << "]" << (f->estimate.range ? " (range)" : "")
        << "</td><td class=\"number\">" << f->estimate.n << "</td><td class=\"number\">"
        << (f->peerMedian ? Value(*f->peerMedian, figure.unit) : "-") << "</td><td class=\"number\">"
        << (f->ratio ? RatioText(*f->ratio) + " (" + PercentText(*f->ratio) + ")" : "-")
        << "</td><td class=\"number\">" << (f->pAdjusted ? FleetPValueText(*f->pAdjusted) : "-") << "</td>";
  }
  out << "<td class=\"number\"><a href=\"#group-" << sum.group << "\">" << sum.group << "</a></td></tr>\n";
}

// Prints the list in the order it comes, without sorting: both the worst-first order and the
// single heading per subsystem rest on the order from FlaggedSubsystems.
void WriteFlagged(std::ostream& out, const Fleet& fleet, const std::vector<FlaggedSubsystem>& flagged) {
  out << "<section id=\"flagged\">\n<h2>Flagged machines</h2>\n";
  // This path closes the section itself, as it returns before the table and its closing tags.
  if (flagged.empty()) {
    out << "<p>No machine is slower or faster than its peers.</p>\n</section>\n";
    return;
  }
  out << "<p>Worst first in each subsystem: the slower machines, furthest from their peers first, then the faster. "
         "The figure shown is the one of the verdict furthest from 1; the group is the machine&#39;s peers in "
         "that subsystem.</p>\n"
      << "<table class=\"flagged\">\n<thead>\n<tr><th>machine</th><th>verdict</th><th>figures</th>"
         "<th>deciding figure</th><th>median [95% interval]</th><th>runs</th><th>peers&#39; median</th>"
         "<th>ratio</th><th>p adjusted</th><th>group</th></tr>\n</thead>\n<tbody>\n";
  // The flag forces a heading above the first row. Comparing with `current` alone would leave it
  // out when the first subsystem is kCpu, the value that `current` starts with.
  bool first = true;
  Subsystem current = Subsystem::kCpu;
  for (const FlaggedSubsystem& f : flagged) {
    const size_t m = f.machine, s = f.subsystem;
    Subsystem subsystem = fleet.machines[m].subsystems[s].subsystem;
    if (first || subsystem != current)
      out << "<tr class=\"subsystem\"><th colspan=\"10\">" << SubsystemTitle(subsystem) << "</th></tr>\n";
    first = false;
    current = subsystem;
    WriteFlaggedRow(out, fleet, m, s);
  }
  out << "</tbody>\n</table>\n</section>\n";
}

// Joins the names before writing anything, so that a fleet without drift gets no section at all.
// Each name is escaped as it is added, and the finished string must not be escaped again.
void WriteDrifting(std::ostream& out, const Fleet& fleet) {
  std::string names;
  for (const ScreenedMachine& m : fleet.machines)
    if (m.drifting) names += (names.empty() ? "" : ", ") + HtmlEscape(m.name);
  if (names.empty()) return;
  out << "<section id=\"drifting\">\n<h2>Drifting machines</h2>\n<p>Their later runs differ from their earlier "
         "ones (on a shared host often a noisy neighbour): "
      << names << "</p>\n</section>\n";
}

void WriteGroups(std::ostream& out, const Fleet& fleet, const std::vector<size_t>& charted) {
  // Turns the list of charted groups into a lookup by group number, so that a group outside the
  // list shows a plain number and no link.
  std::vector<bool> hasChart(fleet.groups.size(), false);
  for (size_t g : charted) hasChart[g] = true;
  out << "<section id=\"groups\">\n<h2>Groups</h2>\n"
      << "<table class=\"groups\">\n<thead>\n<tr><th>group</th><th>subsystem</th><th>key</th><th>machines</th>"
         "<th>screened</th><th>slower</th><th>faster</th></tr>\n</thead>\n<tbody>\n";
  for (size_t g = 0; g < fleet.groups.size(); ++g) {
    const PeerGroup& group = fleet.groups[g];
    const auto [slower, faster] = FlaggedIn(fleet, g);
    out << "<tr class=\"group" << (group.tooFew ? " too_few" : "") << "\"><td class=\"number\">";
    if (hasChart[g])
      out << "<a href=\"#group-" << g << "\">" << g << "</a>";
    else
      out << g;
    out << "</td><td>" << SubsystemName(group.subsystem) << "</td><td class=\"key\">";
    // One "field: value" pair per line of the cell; the break goes before every pair but the
    // first.
    for (size_t k = 0; k < group.key.size(); ++k)
      out << (k ? "<br/>" : "") << HtmlEscape(group.key[k].first) << ": " << HtmlEscape(group.key[k].second);
    out << "</td><td class=\"number\">" << group.machines.size() << "</td>";
    // The reason takes the place of the screened, slower and faster cells, hence the span of 3.
    if (group.tooFew)
      out << "<td colspan=\"3\">too few peers: " << group.screened << " with " << kFewestRuns
          << " runs or more, fewer than " << kFewestPeers << "</td>";
    else
      out << "<td class=\"number\">" << group.screened << "</td><td class=\"number\">" << slower
          << "</td><td class=\"number\">" << faster << "</td>";
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

// Pairs the two lists by position: charts[c] must be the drawing of group charted[c], or the
// tables' links lead to the wrong chart.
void WriteCharts(std::ostream& out, const Fleet& fleet, const std::vector<size_t>& charted,
                 const std::vector<PageChart>& charts) {
  if (charts.empty()) return;
  out << "<section id=\"charts\">\n<h2>Charts</h2>\n"
      << "<p>One chart per screened group, a strip per figure. Each dot is a machine: its median&#39;s ratio to "
         "its peers&#39; median, with the median&#39;s 95% interval divided by the same (the range of its runs "
         "where it has fewer than 6), on a logarithmic axis where higher is better. The shaded band is the ratios "
         "from "
      << Band(fleet)
      << ", which are never flagged however small their p. The dots of the flagged figures are red and "
         "named, each machine at least once where there is room (the table names every one). Machines with fewer "
         "than "
      << kFewestRuns << " runs of a figure have no dot.</p>\n"
      << "<div class=\"charts\">\n";
  for (size_t c = 0; c < charts.size(); ++c) {
    out << "<figure class=\"chart\"";
    // A chart beyond the end of the list is still shown, only without an id, instead of reading
    // past the end.
    if (c < charted.size()) out << " id=\"group-" << charted[c] << "\"";
    // The title is text and is escaped; the SVG is markup and would show as source code if it
    // were.
    out << ">\n<figcaption>" << HtmlEscape(charts[c].title) << "</figcaption>\n" << charts[c].svg << "\n</figure>\n";
  }
  out << "</div>\n</section>\n";
}

}  // namespace

// The caller passes the charts already drawn, in the order of ChartedGroups. The sections follow
// one another on the page as they are called here.
void WriteFleetHtml(std::ostream& out, const Fleet& fleet, const std::vector<PageChart>& charts) {
  const auto flagged = FlaggedSubsystems(fleet);
  const std::vector<size_t> charted = ChartedGroups(fleet);
  // This file's rules come last, so that they win over earlier ones of equal weight in CSS.
  WritePageHead(out, "Marnoscope fleet: " + std::to_string(fleet.machines.size()) + " machines",
                std::string(kPageStyle) + kChartStyle + kStyle);
  out << "<h1>Marnoscope fleet screen</h1>\n";
  WriteSummary(out, fleet, flagged);
  WriteFlagged(out, fleet, flagged);
  WriteDrifting(out, fleet);
  WriteGroups(out, fleet, charted);
  WriteCharts(out, fleet, charted, charts);
  // Closes the body and the document that the page head is expected to have opened.
  out << "</body>\n</html>\n";
}

}  // namespace marnoscope::results
