// The long CSV form of runs (run_writers.h).
#include "results/writers/run_writers.h"

#include <string>

#include "results/model/number_text.h"

namespace marnoscope::results {
namespace {

// Quotes only where the text would otherwise break the row, doubling inner quotes: a,"b" goes out
// as "a,""b""".
void Field(std::ostream& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out << text;
    return;
  }
  out << '"';
  for (char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

// Only the source and the name go through Field; the other columns are written as they are, so a
// quantity must hold no comma, quote or line end.
void Row(std::ostream& out, const Run& run, Subsystem subsystem, const std::string& name,
         const std::string& quantity, const std::string& repetition, const std::string& value, Unit unit) {
  Field(out, run.source);
  out << ',' << KindName(run.kind) << ',' << SubsystemName(subsystem) << ',';
  Field(out, name);
  out << ',' << quantity << ',' << repetition << ',' << value << ',' << UnitName(unit) << ',' << run.index << "\r\n";
}

}  // namespace

void WriteCsvHeader(std::ostream& out) { out << "source,kind,subsystem,figure,quantity,repetition,value,unit,run\r\n"; }

void WriteCsvRows(std::ostream& out, const Run& run) {
  // Pointers, so that one loop serves both vectors without copying them.
  for (const std::vector<Figure>* figures : {&run.figures, &run.derived})
    for (const Figure& f : *figures)
      Row(out, run, f.subsystem, f.name, f.quantity, std::to_string(f.repetition), NumberText(f.value, f.integral),
          f.unit);
  // Never written as integral: whole numbers can have a fractional median, as 1 and 2 give 1.5.
  for (const Median& m : run.medians)
    Row(out, run, m.subsystem, m.name, m.quantity, "median", NumberText(m.value, false), m.unit);
}

// One header, then the rows of each run in the order given; no runs leave the header alone.
void WriteCsv(std::ostream& out, const std::vector<Run>& runs) {
  WriteCsvHeader(out);
  for (const Run& run : runs) WriteCsvRows(out, run);
}

}  // namespace marnoscope::results
