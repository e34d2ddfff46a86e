// Numbers as text for the writers that are not JSON.
#include "results/writers/number_text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace marnoscope::results {

// Turns numbers into text in fixed local buffers; to_chars writes no terminator, so the string
// ends at the pointer it returns, and an integral value is cut, not rounded.
std::string NumberText(double value, bool integral) {
  char buffer[64];
  std::to_chars_result result =
      integral ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
               : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// 0.0123 gives "0.012"; 0.0004 gives "4.0e-04".
std::string FleetPValueText(double p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, p >= 0.001 ? "%.3f" : "%.1e", p);
  return buffer;
}

// The sign is part of the text: 1.25 gives "+25.0%".
std::string PercentText(double ratio) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.1f%%", (ratio - 1) * 100);
  return buffer;
}

}  // namespace marnoscope::results
