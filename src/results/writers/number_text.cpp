// Shortest round-trip text of a double, through std::to_chars.
#include "results/writers/number_text.h"

#include <charconv>
#include <cstdint>

namespace marnoscope::results {

std::string NumberText(double value, bool integral) {
  char buffer[64];
  std::to_chars_result result =
      integral ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
               : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace marnoscope::results
