// The comparison as an aligned text table: one row per headline figure, the
// base's value, then each other run's value and ratio; a geometric mean row
// per subsystem; numbered notes say why a value is missing.
#include <map>
#include <ostream>
#include <utility>

#include "results/compare.h"
#include "results/label_text.h"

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

}  // namespace

void WriteCompareText(std::ostream& out, const Comparison& comparison) {
  if (comparison.runs.empty()) return;
  const size_t runCount = comparison.runs.size();
  out << "Base: " << LabelText(comparison.runs.front().source) << " (" << KindName(comparison.runs.front().kind)
      << "). Higher is better: a rate's ratio is OTHER / BASE, a time's BASE / OTHER.\n\n";

  // Columns: figure, unit, the base's value, then value and ratio per run.
  Table table;
  table.leftAligned = {true, true, false};
  for (size_t r = 1; r < runCount; ++r) table.leftAligned.insert(table.leftAligned.end(), {false, false});
  std::vector<std::string> names = {"figure", "unit", LabelText(comparison.runs.front().source)};
  std::vector<std::string> heads = {"", "", "value"};
  for (size_t r = 1; r < runCount; ++r) {
    names.insert(names.end(), {LabelText(comparison.runs[r].source), ""});
    heads.insert(heads.end(), {"value", "ratio"});
  }
  table.rows.push_back(names);
  table.rows.push_back(heads);

  // Notes, numbered in order of first use; one per run and reason.
  std::map<std::pair<size_t, std::string>, int> noteNumbers;
  std::vector<std::string> notes;
  auto note = [&](size_t run, const std::string& reason) {
    auto [it, fresh] = noteNumbers.emplace(std::make_pair(run, reason), int(notes.size()) + 1);
    if (fresh) notes.push_back(LabelText(comparison.runs[run].source) + ": " + LabelText(reason));
    return "missing (" + std::to_string(it->second) + ")";
  };

  for (const SubsystemSummary& summary : comparison.summaries) {
    table.rows.push_back({SubsystemTitle(summary.subsystem)});
    for (const ComparedFigure& figure : comparison.figures) {
      if (figure.subsystem != summary.subsystem) continue;
      std::vector<std::string> row = {"  " + figure.label, UnitName(figure.unit)};
      for (size_t r = 0; r < runCount; ++r) {
        const ComparedValue& value = figure.runs[r];
        row.push_back(value.value ? FormatComparedValue(*value.value) : note(r, value.missing));
        if (r > 0) row.push_back(value.ratio ? FormatRatio(*value.ratio) : "-");
      }
      table.rows.push_back(row);
    }
    std::vector<std::string> mean = {"  geometric mean", "", ""};
    for (size_t r = 1; r < runCount; ++r) {
      const SubsystemMean& m = summary.runs[r];
      mean.insert(mean.end(), {"", m.mean ? FormatRatio(*m.mean) : "-"});
    }
    table.rows.push_back(mean);
  }
  Print(out, table);
  for (const UnmeasuredSubsystem& u : comparison.unmeasured) {
    out << '\n' << SubsystemTitle(u.subsystem) << ": no figure in any run";
    for (size_t r = 0; r < runCount; ++r) out << (r ? "; " : ": ") << LabelText(comparison.runs[r].source) << ": " << LabelText(u.reasons[r]);
    out << '\n';
  }
  if (!notes.empty()) out << '\n';
  for (size_t n = 0; n < notes.size(); ++n) out << "(" << n + 1 << ") " << notes[n] << '\n';
}

}  // namespace marnoscope::results
