// The comparison as an aligned text table: one row per headline figure, the
// base set's median with its interval and sample count, then each other
// set's, with the ratio, its interval, the p-values and the verdict; a
// geometric mean row per subsystem with its counts of verdicts; numbered
// notes say why a value is missing, and closing notes name what cannot be
// told and the noisy figures.
#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <utility>

#include "results/writers/comparison_writers.h"
#include "results/model/label_text.h"
#include "results/model/number_text.h"
#include "results/writers/comparison_text.h"

namespace marnoscope::results {
namespace {

// Characters, not bytes: the labels are UTF-8.
size_t Width(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xc0) != 0x80;
  return width;
}

struct Table {
  std::vector<std::vector<std::string>> rows;  // an empty row is a blank line
  std::vector<bool> leftAligned;               // per column
};

void Print(std::ostream& out, const Table& table) {
  std::vector<size_t> widths(table.leftAligned.size(), 0);
  for (const auto& row : table.rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  for (const auto& row : table.rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      std::string pad(widths[c] - Width(row[c]), ' ');
      if (c > 0) line += "  ";
      line += table.leftAligned[c] ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

// `text` broken at spaces into lines of at most `width` characters (a
// longer word stands alone), each ended by a line end; '\x01' is a space
// that does not break.
std::string Wrapped(const std::string& text, size_t width = 100) {
  std::string out, line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && Width(line) + 1 + Width(word) > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) out += line + "\n";
  std::replace(out.begin(), out.end(), '\x01', ' ');  // the spaces that do not break
  return out;
}

// The table and what its cells leave to the notes below it.
struct TableText {
  Table table;
  std::map<std::pair<size_t, std::string>, int> missingNumbers;  // one note per run and reason
  std::vector<std::string> missing;                               // in order of first use
  bool anyRange = false;
  std::map<int, std::vector<std::string>> tooFew;  // too few to tell, by runs needed: the labels
};

std::string SetName(const ComparedSet& set) {
  return LabelText(set.source) + " (" + KindName(set.kind) + ", " + std::to_string(set.runCount) +
         (set.runCount == 1 ? " run)" : " runs)");
}

// A set alone: what it is, what a sample is and what the interval says.
void WriteOneSetLegend(std::ostream& out, const Comparison& comparison) {
  out << "Set: " << SetName(comparison.sets[0]) << ".\n";
  std::string sample = comparison.sample == Sample::kRun
                           ? "Its sample is one value per run: the run's median over its repetitions. "
                           : "Its samples are every repetition of every run. ";
  out << Wrapped(sample + "+-: how far the median's 95% interval reaches from it. To compare the set with "
                          "another: marnoscope-report compare BASE OTHER.")
      << '\n';
}

// What the sets are, what a sample is and how the verdicts are reached.
void WriteLegend(std::ostream& out, const Comparison& comparison) {
  if (comparison.sets.size() == 1) return WriteOneSetLegend(out, comparison);
  out << "Base: " << SetName(comparison.sets[0])
      << ". Higher is better: a rate's ratio is OTHER / BASE, a time's BASE / OTHER.\n";
  for (size_t r = 1; r < comparison.sets.size(); ++r) out << "Against it: " << SetName(comparison.sets[r]) << ".\n";
  const std::string alpha = ShortText(comparison.alpha);
  const std::string threshold = "+-" + ShortText(comparison.threshold * 100) + "%";
  std::string sample = comparison.sample == Sample::kRun
                           ? "Each set's sample is one value per run: the run's median over its repetitions. "
                           : "Each set's samples are every repetition of every run. ";
  const Method method = MethodOf(comparison.paired);
  std::string test = std::string("the ratio's interval is the ") + method.interval + ". p: two-sided " + method.test +
                     (comparison.paired ? " of the log ratio of each run to the base's run made beside it, " : ", ");
  out << Wrapped(sample + "+-: how far the median's 95% interval reaches from it; " + test +
                 "adjusted over each set's figures (Benjamini-Hochberg); better or worse needs an adjusted p of at "
                 "most " + alpha + " and a ratio beyond " + threshold + " of 1.")
      << '\n';
}

// Columns: figure, unit, the base's median, interval and n, then per set
// its median, interval and n, the ratio, its interval, p, adjusted p and
// the verdict.
void AddHeads(const Comparison& comparison, Table& table) {
  table.leftAligned = {true, true, false, false, false};
  for (size_t r = 1; r < comparison.sets.size(); ++r)
    table.leftAligned.insert(table.leftAligned.end(), {false, false, false, false, false, false, false, true});
  std::vector<std::string> names = {"figure", "unit", LabelText(comparison.sets.front().source), "", ""};
  std::vector<std::string> heads = {"", "", "median", "+-", "n"};
  for (size_t r = 1; r < comparison.sets.size(); ++r) {
    names.insert(names.end(), {LabelText(comparison.sets[r].source), "", "", "", "", "", "", ""});
    heads.insert(heads.end(), {"median", "+-", "n", "ratio", "interval", "p", "p adj", "verdict"});
  }
  table.rows.push_back(names);
  table.rows.push_back(heads);
}

// The cells of one set's value of a figure.
void AddValue(const Comparison& comparison, const ComparedFigure& figure, size_t r, std::vector<std::string>& row,
              TableText& text) {
  const ComparedValue& value = figure.values[r];
  if (const std::optional<Estimate>& e = value.estimate) {
    std::string spread = e->n > 1 ? SpreadText(e->median, e->interval.low, e->interval.high) : "-";
    if (e->n > 1 && e->range) spread += "*", text.anyRange = true;
    row.insert(row.end(), {ValueText(e->median), spread, std::to_string(e->n)});
  } else {
    auto [it, fresh] =
        text.missingNumbers.emplace(std::make_pair(r, value.missing), int(text.missing.size()) + 1);
    if (fresh) text.missing.push_back(LabelText(comparison.sets[r].source) + ": " + LabelText(value.missing));
    row.insert(row.end(), {"missing (" + std::to_string(it->second) + ")", "", ""});
  }
  if (r == 0) return;
  row.push_back(value.ratio ? RatioText(*value.ratio) : "-");
  std::string interval = "-";
  if (value.ratioInterval && value.ratioInterval->low != value.ratioInterval->high)
    interval = "[" + RatioText(value.ratioInterval->low) + " " + RatioText(value.ratioInterval->high) + "]" +
               (value.ratioIntervalIsRange ? "*" : "");
  text.anyRange = text.anyRange || (interval != "-" && value.ratioIntervalIsRange);
  row.push_back(interval);
  row.push_back(value.pValue ? PValueText(*value.pValue) : "-");
  row.push_back(value.pAdjusted ? PValueText(*value.pAdjusted) : "-");
  row.push_back(VerdictText(value, comparison.paired));
  if (value.verdict == Verdict::kTooFew) {
    std::vector<std::string>& labels = text.tooFew[value.runsNeeded];
    if (std::find(labels.begin(), labels.end(), figure.label) == labels.end()) labels.push_back(figure.label);
  }
}

// A subsystem's geometric mean row, with its counts of verdicts.
std::vector<std::string> MeanRow(const SubsystemSummary& summary) {
  std::vector<std::string> mean = {"  geometric mean", "", "", "", ""};
  for (size_t r = 1; r < summary.means.size(); ++r) {
    const SubsystemMean& m = summary.means[r];
    mean.insert(mean.end(), {"", "", "", m.mean ? RatioText(*m.mean) : "-", "", "", "", VerdictCountsText(m)});
  }
  return mean;
}

TableText MakeTable(const Comparison& comparison) {
  TableText text;
  AddHeads(comparison, text.table);
  for (const SubsystemSummary& summary : comparison.summaries) {
    text.table.rows.push_back({SubsystemTitle(summary.subsystem)});
    for (const ComparedFigure& figure : comparison.figures) {
      if (figure.subsystem != summary.subsystem) continue;
      std::vector<std::string> row = {"  " + figure.label, UnitName(figure.unit)};
      for (size_t r = 0; r < comparison.sets.size(); ++r) AddValue(comparison, figure, r, row, text);
      text.table.rows.push_back(row);
    }
    if (comparison.sets.size() > 1) text.table.rows.push_back(MeanRow(summary));
  }
  return text;
}

// Labels joined by commas, each kept on one line.
std::string List(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& l : labels) {
    std::string label = LabelText(l);
    std::replace(label.begin(), label.end(), ' ', '\x01');
    text += (text.empty() ? "" : ", ") + label;
  }
  return text;
}

// The closing notes: what cannot be told, and why.
void WriteClosingNotes(std::ostream& out, const Comparison& comparison, const TableText& text) {
  std::vector<Note> notes = Notes(comparison);
  if (text.anyRange || !text.tooFew.empty() || !notes.empty()) out << '\n';
  if (text.anyRange)
    out << Wrapped("*: too few samples for a 95% interval (6 are needed); the range of the samples is shown.");
  const char* what = comparison.paired ? " pairs of runs" : " runs in each set";
  for (const auto& [runs, labels] : text.tooFew)
    out << Wrapped("Too few samples to tell: " + List(labels) + "; " +
                   (runs > 0 ? std::to_string(runs) + what + " could tell a difference (--runs)."
                             : std::string("even 1000") + what + " could not tell a difference."));
  for (NoteKind kind : {NoteKind::kDrift, NoteKind::kNoisy, NoteKind::kCoarse})
    for (const Note& note : notes)
      if (note.kind == kind)
        out << Wrapped(note.title + ": " + (note.set ? LabelText(comparison.sets[*note.set].source) + ": " : "") +
                       List(note.figures) + note.text);
}

}  // namespace

void WriteCompareText(std::ostream& out, const ComparisonReport& report) {
  const Comparison& comparison = report.comparison;
  if (comparison.sets.empty()) return;
  WriteLegend(out, comparison);
  TableText text = MakeTable(comparison);
  Print(out, text.table);
  for (const UnmeasuredSubsystem& u : comparison.unmeasured) {
    out << '\n' << SubsystemTitle(u.subsystem) << ": no figure in any run";
    for (size_t r = 0; r < comparison.sets.size(); ++r)
      out << (r ? "; " : ": ") << LabelText(comparison.sets[r].source) << ": " << LabelText(u.reasons[r]);
    out << '\n';
  }
  if (!text.missing.empty()) out << '\n';
  for (size_t n = 0; n < text.missing.size(); ++n) out << "(" << n + 1 << ") " << text.missing[n] << '\n';
  WriteClosingNotes(out, comparison, text);
}

}  // namespace marnoscope::results
