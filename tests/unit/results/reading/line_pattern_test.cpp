// Matching a line against the printf form that wrote it: each conversion's
// edges, and the start of a line told from a line of another form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/reading/line_pattern.h"

using namespace marnoscope::results;

namespace {

struct PatternCase {
  const char* pattern;
  const char* line;
  PatternMatch match;
  std::vector<PatternValue> values;  // on a full match
};

PatternValue Integer(double n) { return {n, true, ""}; }
PatternValue Decimal(double n) { return {n, false, ""}; }
PatternValue Text(const char* text) { return {0, true, text}; }

}  // namespace

TEST(LinePattern, EachConversionTakesWhatItsPrintfWritesAndNothingElse) {
  const PatternMatch no = PatternMatch::kNo, full = PatternMatch::kFull, prefix = PatternMatch::kPrefix;
  const PatternCase cases[] = {
      {"CPU.t1 %d", "CPU.t1 332", full, {Integer(332)}},
      {"CPU.t1 %d", "CPU.t1 -5", full, {Integer(-5)}},
      {"CPU.t1 %d", "CPU.t1 2147483647", full, {Integer(2147483647.0)}},
      {"CPU.t1 %d", "CPU.t1 -2147483648", full, {Integer(-2147483648.0)}},
      {"CPU.t1 %d", "CPU.t1 2147483648", no, {}},  // beyond 32 bits
      {"CPU.t1 %d", "CPU.t1 05", no, {}},          // %d writes no leading zero
      {"CPU.t1 %d", "CPU.t1 +5", no, {}},          // nor a plus sign
      {"CPU.t1 %d", "CPU.t1 33x", no, {}},
      {"CPU.t1 %d", "CPU.t1 ", prefix, {}},
      {"CPU.t1 %d", "CPU.t", prefix, {}},
      {"CPU.t1 %d", "CPU.t1 -", prefix, {}},
      {"X (%fmS)", "X (1.00mS)", full, {Decimal(1.0)}},
      {"X (%fmS)", "X (-1.25mS)", full, {Decimal(-1.25)}},
      {"X (%fmS)", "X (1.0mS)", no, {}},  // two fraction digits, always
      {"X (%fmS)", "X (1.00", prefix, {}},
      {"E=%x", "E=0000abcd", full, {Integer(0xabcd)}},
      {"E=%x", "E=0000ABCD", no, {}},  // lower case only
      {"E=%x", "E=0000abcd1", no, {}},
      {"E=%x", "E=abcd", prefix, {}},
      {"A=%h (%s)", "A=1f (x y)", full, {Integer(0x1f), Text("x y")}},
      {"A=%h (%s)", "A=0abc (x)", full, {Integer(0xabc), Text("x")}},
      {"A=%h (%s)", "A=f (x)", no, {}},  // two digits at the least
      {"A=%h (%s)", "A=1f (x", prefix, {}},
      {"V=%s", "V=", full, {Text("")}},
      {"V=%s", "V=Genuine Intel ", full, {Text("Genuine Intel ")}},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.line);
    std::vector<PatternValue> values;
    EXPECT_EQ(MatchPattern(c.pattern, c.line, &values), c.match);
    if (c.match != full) continue;
    ASSERT_EQ(values.size(), c.values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_DOUBLE_EQ(values[i].number, c.values[i].number) << i;
      EXPECT_EQ(values[i].integral, c.values[i].integral) << i;
      EXPECT_EQ(values[i].text, c.values[i].text) << i;
    }
  }
}
