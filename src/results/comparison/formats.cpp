// The comparison's numbers as its table, charts and page show them.
#include "results/comparison/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace marnoscope::results {

// Formats numbers for reading, not for parsing back: the rounding loses digits.
std::string FormatComparedValue(double value) {
  char buffer[64];
  double magnitude = std::fabs(value);
  // Keeps about three significant digits: 123.4 gives "123", 12.34 "12.3", 1.234 "1.23".
  int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : 2;
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string FormatRatio(double ratio) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", ratio);
  return buffer;
}

std::string FormatSpread(double median, double low, double high) {
  // Written negated so that NaN also gives "-".
  if (!(median > 0)) return "-";
  // The longer side counts: median 50 in 48 to 53 gives 6.0%.
  double reach = std::max(median - low, high - median) / median * 100;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, reach < 9.5 ? "%.1f%%" : "%.0f%%", reach);
  return buffer;
}

std::string FormatPValue(double p) {
  // Three decimals would show 0.0004 as "0.000".
  if (p < 0.001) return "<0.001";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", p);
  return buffer;
}

}  // namespace marnoscope::results
