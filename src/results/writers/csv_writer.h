// The long CSV form: one figure per row, RFC 4180 (CRLF line ends, fields
// with a comma, a double quote or a line end quoted).
//   source,kind,subsystem,figure,quantity,repetition,value,unit,run
// Derived figures follow the printed ones; medians have the repetition
// "median". `run` is which run of its source the row belongs to, from 1
// (last, so that the columns before it stand where they always stood).
#pragma once

#include <ostream>

#include "results/model/model.h"

namespace marnoscope::results {

void WriteCsvHeader(std::ostream& out);
void WriteCsvRows(std::ostream& out, const Run& run);

}  // namespace marnoscope::results
