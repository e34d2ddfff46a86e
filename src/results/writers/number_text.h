// Numbers as text for the writers that are not JSON: integers as integers,
// other values in the shortest form that reads back to the same double.
#pragma once

#include <string>

namespace marnoscope::results {

std::string NumberText(double value, bool integral);

// A fleet's p-value: three decimals, or two digits where it is below 0.001.
std::string FleetPValueText(double p);
// A ratio as a change: 0.8 is "-20.0%".
std::string PercentText(double ratio);

}  // namespace marnoscope::results
