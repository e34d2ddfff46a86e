// Matching one result line against the printf form that wrote it.
//
// A pattern is the format with its conversions reduced to five:
//   %d  a signed decimal integer of 32 bits, as "%d" and "%ld" print it
//   %f  a decimal with two fraction digits, as "%.2f" prints it
//   %x  eight lower-case hexadecimal digits ("%8.8x")
//   %h  two or more lower-case hexadecimal digits ("%2.2x")
//   %s  any text: up to the pattern's next character, or to the line's end
// Every other character stands for itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marnoscope::results {

struct PatternValue {
  double number = 0;     // %d, %f, %x, %h
  bool integral = true;  // false for %f
  std::string text;      // %s
};

enum class PatternMatch {
  kNo,       // the line is not of this form
  kFull,     // the whole line is of this form
  kPrefix,   // the line ends early: it is the start of a line of this form
};

// Matches `line` against `pattern`, appending the converted values to
// `values` (in pattern order) on a full match.
PatternMatch MatchPattern(std::string_view pattern, std::string_view line,
                          std::vector<PatternValue>* values);

}  // namespace marnoscope::results
