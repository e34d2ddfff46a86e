// Fuzzes the result-file parser with arbitrary bytes: the runs must be the
// same whether the input comes whole, in pieces or line by line, and with
// CRLF line ends in place of LF; they must be numbered in turn and lie
// within the input's lines, one after another; every writer must take
// whatever they hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "results/writers/run_writers.h"
#include "results/reading/parser.h"

using namespace marnoscope::results;

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// What a run holds, compactly: every figure, derived figure and median (as
// CSV rows), the failures, the absences, the bad lines and the CPUID leaves.
std::string Fingerprint(const Run& run) {
  std::ostringstream out;
  out << run.index << ' ' << KindName(run.kind) << ' ' << run.lines << ' ' << run.cutShort << ' ' << run.unfinishedLine << '\n';
  WriteCsvRows(out, run);
  for (const Failure& f : run.failures) out << f.name << ' ' << f.gle.value_or(-1) << ' ' << f.line << '\n';
  for (const Absence& a : run.absent) out << a.name << ' ' << a.reason << '\n';
  for (const Diagnostic& d : run.warnings) out << d.line << ' ' << d.message << ' ' << d.text << '\n';
  if (run.cpuid) {
    for (const CpuidLeaf& l : run.cpuid->basicLeaves) out << l.leaf << ' ' << l.eax << ' ' << l.line << '\n';
    for (const CpuidLeaf& l : run.cpuid->extendedLeaves) out << l.leaf << ' ' << l.edx << ' ' << l.line << '\n';
    out << run.cpuid->brandString.value_or("-") << run.cpuid->cacheCategories.size() << '\n';
  }
  return out.str();
}

std::string Fingerprint(const std::vector<Run>& runs) {
  std::string out;
  for (const Run& run : runs) out += Fingerprint(run);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<Diagnostic> errors;
  int64_t errorCount = 0;
  std::vector<Run> runs = ParseRuns(text, "f", &errors, &errorCount);
  std::string expected = Fingerprint(runs);

  // In pieces of a size the input picks.
  size_t piece = size ? 1 + data[0] % 13 : 1;
  Parser pieces("f");
  for (size_t at = 0; at < size; at += piece) pieces.Feed(std::string_view(text).substr(at, piece));
  Require(Fingerprint(pieces.FinishAll()) == expected);
  Require(pieces.ErrorCount() == errorCount);

  // Line by line, the unfinished rest last.
  Parser lines("f");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.FeedLine(std::string_view(text).substr(start, end - start));
  lines.Feed(std::string_view(text).substr(start));
  Require(Fingerprint(lines.FinishAll()) == expected);

  // CRLF in place of LF.
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Require(Fingerprint(ParseRuns(crlf, "f")) == expected);
  }

  // The runs follow one another: each begins on the line where the one
  // before it ends (a text without line end shares it) or on the next, and
  // its figures and failures lie within its own lines.
  Require(!runs.empty());
  int64_t low = 1, high = 1;  // where the run can begin
  int64_t warnings = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    Require(run.index == static_cast<int>(i + 1));
    Require(run.cutShort ? i + 1 == runs.size() : run.unfinishedLine.empty());
    Require(i + 1 == runs.size() || run.lines >= 1);
    for (const Figure& f : run.figures)
      Require(std::isfinite(f.value) && f.line >= low && f.line <= high + run.lines - 1);
    for (const Failure& f : run.failures) Require(f.line >= low && f.line <= high + run.lines - 1);
    for (const Figure& f : run.derived) Require(std::isfinite(f.value));
    for (const Median& m : run.medians) Require(std::isfinite(m.value) && m.count >= 1);
    warnings += static_cast<int64_t>(run.warnings.size()) + run.warningsOmitted;
    low += run.lines - 1;
    high += run.lines;
  }
  Require(warnings == errorCount);

  std::ostringstream out;
  WriteJsonLines(out, runs);
  WritePrometheus(out, runs);
  return 0;
}
