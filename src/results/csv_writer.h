// The long CSV form: one figure per row, RFC 4180 (CRLF line ends, fields
// with a comma, a double quote or a line end quoted).
//   source,kind,subsystem,figure,quantity,repetition,value,unit
// Derived figures follow the printed ones; medians have the repetition
// "median".
#pragma once

#include <ostream>

#include "results/model.h"

namespace marnoscope::results {

void WriteCsvHeader(std::ostream& out);
void WriteCsvRows(std::ostream& out, const Run& run);

}  // namespace marnoscope::results
