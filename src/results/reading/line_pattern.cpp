// The matcher of line_pattern.h: one pass over pattern and line together.
#include "results/reading/line_pattern.h"

#include <charconv>
#include <limits>

namespace marnoscope::results {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// The outcome of one conversion: how far it got, and whether the line ended
// inside it.
enum class Step { kOk, kNo, kEnded };

size_t CountWhile(std::string_view line, size_t at, bool (*accept)(char)) {
  size_t n = 0;
  while (at + n < line.size() && accept(line[at + n])) ++n;
  return n;
}

// Moves at past the number on success. A line that ends before the first digit, even after a lone
// minus, is kEnded, so it can still count as the start of a longer line.
Step Decimal(std::string_view line, size_t& at, PatternValue& out) {
  size_t start = at;
  if (at < line.size() && line[at] == '-') ++at;
  size_t digits = CountWhile(line, at, IsDigit);
  if (digits == 0) return at == line.size() ? Step::kEnded : Step::kNo;
  if (digits > 1 && line[at] == '0') return Step::kNo;             // printf writes no leading zero
  if (line[start] == '-' && digits == 1 && line[at] == '0') return Step::kNo;  // nor "-0"
  at += digits;
  int64_t value = 0;
  // Reading into 64 bits first lets the range check below refuse 2147483648 instead of wrapping
  // it; a run of digits too long even for that is refused through the error of from_chars.
  auto [end, error] = std::from_chars(line.data() + start, line.data() + at, value);
  if (error != std::errc() || end != line.data() + at) return Step::kNo;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return Step::kNo;
  out.number = double(value);
  out.integral = true;
  return Step::kOk;
}

// Wants exactly two fraction digits: "4.6" at the line's end is kEnded, "4.6m" and "4.690" are
// kNo. Unlike Decimal it accepts "-0.00", which printf writes for a tiny negative value.
Step Fixed2(std::string_view line, size_t& at, PatternValue& out) {
  size_t start = at;
  if (at < line.size() && line[at] == '-') ++at;
  size_t digits = CountWhile(line, at, IsDigit);
  if (digits == 0) return at == line.size() ? Step::kEnded : Step::kNo;
  if (digits > 1 && line[at] == '0') return Step::kNo;
  if (digits > 12) return Step::kNo;  // far beyond any elapsed time of 32 bits
  at += digits;
  if (at == line.size()) return Step::kEnded;
  if (line[at] != '.') return Step::kNo;
  ++at;
  size_t fraction = CountWhile(line, at, IsDigit);
  if (fraction < 2) return at + fraction == line.size() ? Step::kEnded : Step::kNo;
  if (fraction > 2) return Step::kNo;
  at += 2;
  double value = 0;
  auto [end, error] = std::from_chars(line.data() + start, line.data() + at, value);
  if (error != std::errc() || end != line.data() + at) return Step::kNo;
  out.number = value;
  out.integral = false;
  return Step::kOk;
}

Step Hex(std::string_view line, size_t& at, PatternValue& out, bool exactlyEight) {
  size_t digits = CountWhile(line, at, IsLowerHex);
  // Tested before the length check: at the line's end "1f" is an unfinished %x, but a complete %h.
  if (at + digits == line.size() && digits < (exactlyEight ? 8u : 2u)) return Step::kEnded;
  if (exactlyEight ? digits != 8 : (digits < 2 || digits > 8)) return Step::kNo;
  uint32_t value = 0;
  // At most eight digits get here, so the value fits 32 bits and the result needs no check.
  std::from_chars(line.data() + at, line.data() + at + digits, value, 16);
  at += digits;
  out.number = double(value);
  out.integral = true;
  return Step::kOk;
}

}  // namespace

PatternMatch MatchPattern(std::string_view pattern, std::string_view line,
                          std::vector<PatternValue>* values) {
  // Values go straight into `values`; a line that does not match in full
  // takes back what it added.
  const size_t before = values ? values->size() : 0;
  auto fail = [&](PatternMatch result) {
    if (values) values->resize(before);
    return result;
  };
  size_t at = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    char c = pattern[p];
    if (c != '%') {
      if (at == line.size()) return fail(PatternMatch::kPrefix);
      if (line[at] != c) return fail(PatternMatch::kNo);
      ++at;
      continue;
    }
    // A '%' must not be the pattern's last character, as the letter after it is read at once;
    // there is no way to write a literal '%'.
    char conversion = pattern[++p];
    PatternValue value;
    Step step = Step::kOk;
    switch (conversion) {
      case 'd': step = Decimal(line, at, value); break;
      case 'f': step = Fixed2(line, at, value); break;
      case 'x': step = Hex(line, at, value, true); break;
      case 'h': step = Hex(line, at, value, false); break;
      case 's': {
        size_t end = line.size();
        // The text ends at the first occurrence of the pattern's next character, with no second
        // try further on: for "(%s) Family", a text of "a)b" stops after "a" and the match fails.
        // A %s at the pattern's end takes the rest of the line, even if empty.
        if (p + 1 < pattern.size()) {
          end = line.find(pattern[p + 1], at);
          if (end == std::string_view::npos) return fail(PatternMatch::kPrefix);
        }
        value.text = std::string(line.substr(at, end - at));
        at = end;
        break;
      }
      default: return fail(PatternMatch::kNo);
    }
    if (step == Step::kNo) return fail(PatternMatch::kNo);
    if (step == Step::kEnded) return fail(PatternMatch::kPrefix);
    if (values) values->push_back(std::move(value));
  }
  // Leftover text refuses the line: "CPU.t1 12 7" is not a "CPU.t1 %d".
  if (at != line.size()) return fail(PatternMatch::kNo);
  return PatternMatch::kFull;
}

}  // namespace marnoscope::results
