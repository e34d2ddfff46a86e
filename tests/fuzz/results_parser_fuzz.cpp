// Fuzzes the result-file parser with arbitrary bytes: the run must be the
// same whether the input comes whole, in pieces or line by line, and with
// CRLF line ends in place of LF; every writer must take whatever it holds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "results/csv_writer.h"
#include "results/json_writer.h"
#include "results/parser.h"
#include "results/prom_writer.h"

using namespace marnoscope::results;

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// What a run holds, compactly: every figure, derived figure and median (as
// CSV rows), the failures, the absences, the bad lines and the CPUID leaves.
std::string Fingerprint(const Run& run) {
  std::ostringstream out;
  out << KindName(run.kind) << ' ' << run.lines << ' ' << run.cutShort << ' ' << run.unfinishedLine << '\n';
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<Diagnostic> errors;
  int64_t errorCount = 0;
  Run whole = ParseText(text, "f", &errors, &errorCount);
  std::string expected = Fingerprint(whole);

  // In pieces of a size the input picks.
  size_t piece = size ? 1 + data[0] % 13 : 1;
  Parser pieces("f");
  for (size_t at = 0; at < size; at += piece) pieces.Feed(std::string_view(text).substr(at, piece));
  Require(Fingerprint(pieces.Finish()) == expected);
  Require(pieces.ErrorCount() == errorCount);

  // Line by line, the unfinished rest last.
  Parser lines("f");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.FeedLine(std::string_view(text).substr(start, end - start));
  lines.Feed(std::string_view(text).substr(start));
  Require(Fingerprint(lines.Finish()) == expected);

  // CRLF in place of LF.
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Require(Fingerprint(ParseText(crlf, "f")) == expected);
  }

  for (const Figure& f : whole.figures) Require(std::isfinite(f.value) && f.line >= 1 && f.line <= whole.lines);
  for (const Figure& f : whole.derived) Require(std::isfinite(f.value));
  for (const Median& m : whole.medians) Require(std::isfinite(m.value) && m.count >= 1);
  Require((errorCount > 0) == !whole.warnings.empty());

  std::ostringstream out;
  WriteJsonLine(out, whole);
  WritePrometheus(out, {whole});
  return 0;
}
