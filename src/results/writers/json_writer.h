// The JSON forms of runs: one document, an array of documents, or JSON
// Lines (one document per line).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// One run as one document, indented, with a line end.
void WriteJson(std::ostream& out, const Run& run);
// Several runs as one array of documents.
void WriteJsonArray(std::ostream& out, const std::vector<Run>& runs);
// One run as one line of JSON Lines.
void WriteJsonLine(std::ostream& out, const Run& run);
// That line as a string, its line end included.
std::string JsonLine(const Run& run);

}  // namespace marnoscope::results
