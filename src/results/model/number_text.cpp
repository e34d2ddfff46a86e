/*
 * Turns doubles into text for tables, notes and charts. NumberText uses std::to_chars, which
 * ignores the locale; the others choose a printf format, some by the size of the value, and pass
 * it to Printed, whose 64-byte buffer cuts off longer text.
 */
#include "results/model/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace marnoscope::results {
namespace {

std::string Printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string NumberText(double value, bool integral) {
  char buffer[64];
  std::to_chars_result result =
      integral ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
               : std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the end comes from result.ptr.
  return std::string(buffer, result.ptr);
}

std::string ShortText(double value) { return Printed("%g", value); }

std::string ValueText(double value) {
  double magnitude = std::fabs(value);
  // The thresholds are tested before rounding, so 9.996 prints as "10.00".
  return Printed(magnitude >= 100 ? "%.0f" : magnitude >= 10 ? "%.1f" : "%.2f", value);
}

std::string RatioText(double ratio) { return Printed("%.3f", ratio); }

std::string SpreadText(double median, double low, double high) {
  // Zero, negative and NaN medians all give "-".
  if (!(median > 0)) return "-";
  // The farther side counts: median 50 with 48 to 51 gives 4.0%.
  double reach = std::max(median - low, high - median) / median * 100;
  return Printed(reach < 9.5 ? "%.1f%%" : "%.0f%%", reach);
}

std::string PValueText(double p) { return p < 0.001 ? "<0.001" : Printed("%.3f", p); }

std::string FleetPValueText(double p) { return Printed(p >= 0.001 ? "%.3f" : "%.1e", p); }

std::string PercentText(double ratio) { return Printed("%+.1f%%", (ratio - 1) * 100); }

std::string StepSizeText(double ratio, bool slower) { return Printed("%.1f%%", (slower ? 1 - ratio : ratio - 1) * 100); }

std::string ChartNumber(double value) { return Printed("%.9g", value); }

std::string TickText(double value) { return Printed("%.10g", value); }

std::string CoordinateText(double value) { return Printed("%.7g", value); }

}  // namespace marnoscope::results
