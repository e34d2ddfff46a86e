// The self-contained HTML page of a comparison. Every text from outside
// (file names, vendor and brand strings, feature names) is escaped; the
// charts are gnuplot's SVG, inlined.
#include "results/writers/comparison_writers.h"

#include <ostream>

#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/writers/html_page.h"
#include "results/writers/comparison_text.h"

namespace marnoscope::results {
namespace {

// Loads nothing from anywhere; only the page's own style applies.
constexpr const char* kPolicy = "default-src 'none'; style-src 'unsafe-inline'";

// The comparison's own style, between the pages' and the charts'.
constexpr const char* kStyle = R"(td.missing { color: #a00; }
td.noisy { background: #fff3cd; }
td.drift { background: #fde2e1; }
td.verdict.better { color: #1a7f37; font-weight: bold; }
td.verdict.worse { color: #b42318; font-weight: bold; }
td.verdict.same, td.verdict.too_few { color: #777; }
p.noise { color: #7a5b00; }
tr.subsystem th { text-align: left; background: #eee; }
tr.mean td { font-weight: bold; }
)";

std::string Escaped(std::string_view text) { return HtmlEscape(text); }

// A note's "+-" as the plus-minus sign.
std::string PlusMinus(std::string text) {
  // The search resumes at the replacement, which has no "+-" in it, so the loop ends. Call this
  // after escaping: the other way round, the & of the reference would itself be escaped and the
  // reader would see "&#177;" spelled out.
  for (size_t at = text.find("+-"); at != std::string::npos; at = text.find("+-", at))
    text.replace(at, 2, "&#177;");
  return text;
}

// The displayed family and model, as processors are usually named.
std::string SignatureText(const Signature& s) {
  // CPUID splits both numbers. The extended family is added only when the base family is 0xf: 0xf
  // with an extended 8 gives 23.
  uint32_t family = s.family == 0xf ? s.family + s.extendedFamily : s.family;
  // The extended model is the high four bits, and counts only for families 0x6 and 0xf: family 6
  // with extended model 9 and model 0xe gives 0x9e, printed in decimal as 158. The test is on the
  // base family, not on the sum above.
  uint32_t model = s.family == 0x6 || s.family == 0xf ? (s.extendedModel << 4) + s.model : s.model;
  return "family " + std::to_string(family) + ", model " + std::to_string(model) + ", stepping " +
         std::to_string(s.stepping);
}

// The caller must have checked that the run has a cpuid report. Each row but the source depends on
// what the report holds, so a table may be as short as one row.
void WriteMachine(std::ostream& out, const Run& run) {
  const CpuidReport& report = *run.cpuid;
  // Values are escaped here, in one place, so callers pass them raw; the row's name is written as
  // it is and must stay a plain literal.
  auto row = [&](const char* name, const std::string& value) {
    out << "<tr><th>" << name << "</th><td>" << Escaped(value) << "</td></tr>\n";
  };
  out << "<table class=\"machine\">\n";
  row("report", run.source);
  if (report.noCpuid) row("processor", "no CPUID");
  if (report.vendor) row("vendor", *report.vendor);
  if (report.brandString) row("brand string", *report.brandString);
  if (report.signature) row("signature", SignatureText(*report.signature));
  if (report.hypervisorVendor) row("hypervisor", *report.hypervisorVendor);
  // The three feature lists are each optional and are joined by spaces into one row, in list
  // order; when none has an entry the row is left out.
  std::string features;
  for (const auto* list : {&report.features1, &report.features2, &report.features3})
    if (*list)
      for (const std::string& f : **list) features += (features.empty() ? "" : " ") + f;
  if (!features.empty()) row("features", features);
  out << "</table>\n";
}

// Returns markup, each label escaped before joining, so the result goes to the stream without
// another escape.
std::string Labels(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& l : labels) text += (text.empty() ? "" : ", ") + Escaped(l);
  return text;
}

// A set's median, its interval and its samples, or why it has none.
void WriteValue(std::ostream& out, const ComparedValue& v) {
  // The single cell spans the three columns that a present value fills, so the verdict cells
  // written after it stay under their headings.
  if (!v.estimate) {
    out << "<td class=\"missing\" colspan=\"3\">missing: " << Escaped(v.missing) << "</td>";
    return;
  }
  const Estimate& e = *v.estimate;
  // The two marks are independent and sit on different cells: drift on the median, noisy on the
  // interval. One value can carry both.
  const bool drifted = v.drift.drifted;
  out << "<td class=\"number" << (drifted ? " drift" : "") << "\">" << ValueText(e.median)
      << (drifted ? " (drift)" : "") << "</td><td class=\"number" << (v.noisy ? " noisy" : "") << "\">"
      << ValueText(e.interval.low) << " to " << ValueText(e.interval.high)
      << (e.range ? " (range)" : "") << "</td><td class=\"number\">" << e.n << "</td>";
}

// A set's ratio to the base, its interval, the p-values and the verdict.
void WriteVerdict(std::ostream& out, const ComparedValue& v, bool paired) {
  // Writes five cells whatever is missing, with a dash for an absent value, because the header
  // counts on five columns after WriteValue's three.
  out << "<td class=\"number\">" << (v.ratio ? RatioText(*v.ratio) : "-") << "</td><td class=\"number\">";
  if (v.ratioInterval)
    out << RatioText(v.ratioInterval->low) << " to " << RatioText(v.ratioInterval->high)
        << (v.ratioIntervalIsRange ? " (range)" : "");
  else
    out << "-";
  // VerdictName doubles as a CSS class, so a renamed verdict loses its colour unless the
  // td.verdict rules in kStyle are renamed with it. The words the reader sees come from
  // VerdictText.
  out << "</td><td class=\"number\">" << (v.pValue ? Escaped(PValueText(*v.pValue)) : "-")
      << "</td><td class=\"number\">" << (v.pAdjusted ? Escaped(PValueText(*v.pAdjusted)) : "-") << "</td>"
      << "<td class=\"verdict " << VerdictName(v.verdict) << "\">" << Escaped(VerdictText(v, paired)) << "</td>";
}

// The table of set r: the base (r = 0) alone, or a set after it with its
// ratios and verdicts. One table per set, one below the other, each as
// wide as one set: the page holds any number of sets with nothing cut off.
void WriteSetTable(std::ostream& out, const Comparison& comparison, size_t r) {
  const ComparedSet& set = comparison.sets[r];
  // The ids count from 1, so the base is set-1. The source's heading spans the columns below it: 3
  // for the base, 3 + 5 = 8 for a set with ratios and a verdict.
  out << "<table class=\"comparison\" id=\"set-" << r + 1 << "\">\n<thead>\n<tr><th rowspan=\"2\">figure</th>"
      << "<th rowspan=\"2\">unit</th><th colspan=\"" << (r ? 8 : 3) << "\">" << Escaped(set.source) << " ("
      << set.runCount << (set.runCount == 1 ? " run" : " runs") << ")"
      << (r ? " against " + Escaped(comparison.sets.front().source) : std::string()) << "</th></tr>\n"
      << "<tr><th>median</th><th>95% interval</th><th>n</th>";
  if (r) out << "<th>ratio</th><th>ratio 95% interval</th><th>p</th><th>p adjusted</th><th>verdict</th>";
  out << "</tr>\n</thead>\n<tbody>\n";
  for (const SubsystemSummary& summary : comparison.summaries) {
    // The full width is the figure and unit columns plus the set's own: 2 + 3 = 5 for the base and
    // 2 + 8 = 10 for another set. A new column has to be counted here, in the header and in the
    // mean row.
    out << "<tr class=\"subsystem\"><th colspan=\"" << (r ? 10 : 5) << "\">" << SubsystemTitle(summary.subsystem)
        << "</th></tr>\n";
    // Goes through all the figures for each subsystem and keeps those that match, so they need not
    // be stored grouped. The values of a figure and the means of a summary are indexed like
    // comparison.sets.
    for (const ComparedFigure& figure : comparison.figures) {
      if (figure.subsystem != summary.subsystem) continue;
      out << "<tr><td>" << Escaped(figure.label) << "</td><td>" << UnitName(figure.unit) << "</td>";
      WriteValue(out, figure.values[r]);
      if (r) WriteVerdict(out, figure.values[r], comparison.paired);
      out << "</tr>\n";
    }
    // The base has no ratio to itself, hence no mean row.
    if (r == 0) continue;
    const SubsystemMean& m = summary.means[r];
    // The spans add up to 10 (1 + 1 + 3 + 1 + 3 + 1), which puts the mean under the ratio column
    // and the counts under the verdict column.
    out << "<tr class=\"mean\"><td>geometric mean</td><td></td><td colspan=\"3\"></td><td class=\"number\">"
        << (m.mean ? RatioText(*m.mean) : "-") << "</td><td colspan=\"3\"></td><td>" << VerdictCountsText(m)
        << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n";
}

void WriteTable(std::ostream& out, const Comparison& comparison) {
  const size_t runCount = comparison.sets.size();
  for (size_t r = 0; r < runCount; ++r) WriteSetTable(out, comparison, r);
  for (const UnmeasuredSubsystem& u : comparison.unmeasured) {
    out << "<p class=\"unmeasured\">" << SubsystemTitle(u.subsystem) << ": no figure in any run.";
    // The reasons are indexed like the sets, one for each, so both are read with the same r.
    for (size_t r = 0; r < runCount; ++r)
      out << " " << Escaped(comparison.sets[r].source) << ": " << Escaped(u.reasons[r]) << ".";
    out << "</p>\n";
  }
  // The notes in the page's order: noisy, drift, coarse.
  std::vector<Note> notes = Notes(comparison);
  // One pass over the notes for each kind groups them without sorting; within a kind they keep the
  // order Notes gave. A note tied to one set is prefixed with that set's source.
  for (NoteKind kind : {NoteKind::kNoisy, NoteKind::kDrift, NoteKind::kCoarse})
    for (const Note& note : notes)
      if (note.kind == kind)
        out << "<p class=\"noise" << (kind == NoteKind::kDrift ? " drift" : "") << "\">" << note.title << ": "
            << (note.set ? Escaped(comparison.sets[*note.set].source) + ": " : "") << Labels(note.figures)
            << PlusMinus(Escaped(note.text)) << "</p>\n";
}

}  // namespace

// Leaves the body open for the caller to close. The policy stands before the style element because
// a policy in a meta tag does not cover what precedes it, and it has to allow inline style or the
// page would lose its own. The style is written unescaped, so it must not contain a closing style
// tag.
void WritePageHead(std::ostream& out, std::string_view title, std::string_view style) {
  out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      << "<meta charset=\"utf-8\"/>\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << kPolicy << "\"/>\n"
      << "<title>" << HtmlEscape(title) << "</title>\n"
      << "<style>\n" << style << "</style>\n</head>\n<body>\n";
}

// Works in one pass over LabelText's result, so the & of a replacement is not escaped a second
// time: "a<b" becomes "a&lt;b". Both kinds of quote are replaced, which lets the result stand in
// an attribute as well as in text. Bytes of multi-byte characters pass through unchanged. Use it
// once per text, as a second call would show the references.
std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  for (char c : LabelText(text)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Cuts out the svg element, dropping what stands before it, such as an XML declaration, which may
// not occur inside a page. The last closing tag is taken, so nested svg elements stay whole. An
// empty result means either no element or one that was refused.
std::string InlineSvg(const std::string& svg) {
  size_t start = svg.find("<svg");
  size_t end = svg.rfind("</svg>");
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  // The 6 is the length of the closing tag, which belongs to the element.
  std::string element = svg.substr(start, end + 6 - start);
  // gnuplot's SVG terminal without mouse support draws with shapes and text
  // only; its links point inside the document ('#gpPt0').
  if (element.find("<script") != std::string::npos || element.find("<foreignObject") != std::string::npos)
    return "";
  // The search also hits xlink:href=. From the match, 5 characters lead to the quote and 6 to the
  // value's first character, which must be #: href="#gpPt0" passes, a value starting with anything
  // else refuses the whole drawing. The size test keeps the read inside the string when it ends
  // right after a match.
  for (size_t at = element.find("href="); at != std::string::npos; at = element.find("href=", at + 5))
    if (at + 6 >= element.size() || element[at + 6] != '#') return "";
  return element;
}

void WriteHtml(std::ostream& out, const ComparisonReport& report) {
  const Comparison& comparison = report.comparison;
  const std::vector<Run>& machines = report.machines;
  const std::vector<PageChart>& charts = report.charts;
  // Without sets the base is an empty name, so that front is not called on an empty vector.
  std::string base = comparison.sets.empty() ? "" : comparison.sets.front().source;
  WritePageHead(out, "Marnoscope comparison: " + base, std::string(kPageStyle) + kStyle + kChartStyle);
  out << "<h1>Marnoscope comparison</h1>\n";
  if (!machines.empty()) {
    out << "<section id=\"machines\">\n<h2>" << (machines.size() > 1 ? "Machines" : "Machine") << "</h2>\n";
    // A machine without a cpuid report gets no table, though it still counts for the plural in the
    // heading.
    for (const Run& machine : machines)
      if (machine.cpuid) WriteMachine(out, machine);
    out << "</section>\n";
  }
  // The wording follows the comparison: what a sample is, the interval's method and the test's
  // name change with sample and paired, and the limits are the ones applied, the threshold turned
  // from a fraction into percent.
  out << "<section id=\"comparison\">\n<h2>Headline figures</h2>\n"
      << "<p>Each set of runs beside the base, " << Escaped(base)
      << ". Higher is better: a rate&#39;s ratio is OTHER / BASE, a time&#39;s BASE / OTHER. "
      << (comparison.sample == Sample::kRun
              ? "A set&#39;s sample is one value per run in its file: the run&#39;s median over its repetitions. "
              : "A set&#39;s samples are every repetition of every run in its file. ")
      << "The median&#39;s 95% interval comes from order statistics (the range where there are fewer than 6 "
         "samples), the ratio&#39;s from the "
      << Escaped(MethodOf(comparison.paired).interval) << ". p is the two-sided " << MethodOf(comparison.paired).test
      << " test" << (comparison.paired ? " of the log ratio of each run to the base&#39;s run made beside it" : "")
      << ", adjusted over each set&#39;s figures by Benjamini-Hochberg; a verdict of better or worse needs an "
         "adjusted p of at most "
      << comparison.alpha << " and a ratio beyond &#177;" << comparison.threshold * 100
      << "% of 1, ~ is no clear difference, and too few means that no arrangement of so few samples "
         "could tell. Each subsystem&#39;s mean is the geometric mean of its ratios; a missing figure is left out.</p>\n";
  WriteTable(out, comparison);
  out << "</section>\n";
  // The charts' section is left out when there are none. A wide chart takes the class that
  // kChartStyle gives a larger width, and each SVG is written as markup, unescaped.
  if (!charts.empty()) {
    out << "<section id=\"charts\">\n<h2>Charts</h2>\n<div class=\"charts\">\n";
    for (const PageChart& chart : charts)
      out << "<figure class=\"chart" << (chart.wide ? " wide" : "") << "\">\n<figcaption>" << Escaped(chart.title) << "</figcaption>\n"
          << chart.svg << "\n</figure>\n";
    out << "</div>\n</section>\n";
  }
  out << "</body>\n</html>\n";
}

}  // namespace marnoscope::results
