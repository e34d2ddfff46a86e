// The words that the comparison's text table and its page share.
#pragma once

#include <string>

#include "results/comparison/compare.h"

namespace marnoscope::results {

// A subsystem's counts of verdicts: "3 better, 1 worse, 2 ~", with ", 1
// too few" where a figure had too few runs.
std::string VerdictCountsText(const SubsystemMean& mean);

}  // namespace marnoscope::results
