// The words that the comparison's text table and its page share.
#pragma once

#include <string>

#include "results/comparison/compare.h"

namespace marnoscope::results {

// A value's verdict as the table and the page show it: "better", "worse",
// "~", "too few: 4 runs" ("too few: 6 pairs, 8 for room" where paired); ""
// for none.
std::string VerdictText(const ComparedValue& value, bool paired = false);

// A subsystem's counts of verdicts: "3 better, 1 worse, 2 ~", with ", 1
// too few" where a figure had too few runs.
std::string VerdictCountsText(const SubsystemMean& mean);

}  // namespace marnoscope::results
