// Numbers as text for the writers that are not JSON: integers as integers,
// other values in the shortest form that reads back to the same double.
#pragma once

#include <string>

namespace marnoscope::results {

std::string NumberText(double value, bool integral);

}  // namespace marnoscope::results
