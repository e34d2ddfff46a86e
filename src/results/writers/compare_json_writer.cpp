// The comparison as JSON: its to_json (compare_json.cpp) does the work.
#include <nlohmann/json.hpp>

#include "results/writers/comparison_writers.h"

namespace marnoscope::results {

void WriteCompareJson(std::ostream& out, const ComparisonReport& report) {
  out << nlohmann::ordered_json(report.comparison).dump(2) << '\n';
}

}  // namespace marnoscope::results
