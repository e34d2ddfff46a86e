// Comparing two outputs number by number within a tolerance.
#include "support/number_compare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// The dot counts as part of a word, so in "1.2.3" the token is "1.2" and the last 3 is compared as
// text.
bool IsWordChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

struct Token {
  size_t length = 0;       // 0: no number starts here
  bool exponent = false;
  char exponentSign = 0;   // '+', '-' or 0 when none is written
  size_t exponentDigits = 0;
};

// The number token that starts at `at`, if one does.
Token NumberAt(const std::string& text, size_t at) {
  Token token;
  // This also settles what a minus means: in "3-4" it follows a digit and is plain text, so the
  // tokens are 3 and 4, not -4.
  if (at > 0 && IsWordChar(text[at - 1])) return token;
  size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !IsDigit(text[i])) return token;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // A dot belongs to the number only when a digit follows, so a full stop after "5" stays text.
  if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    char sign = 0;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) sign = text[j++];
    size_t digits = 0;
    while (j + digits < text.size() && IsDigit(text[j + digits])) ++digits;
    // Without digits after it the "e" is not taken: "3em" gives the token "3", and "em" is
    // compared as text.
    if (digits > 0) {
      token.exponent = true;
      token.exponentSign = sign;
      token.exponentDigits = digits;
      i = j + digits;
    }
  }
  token.length = i - at;
  return token;
}

// Line and column (from 1) of offset `at`, and the line itself.
std::string Where(const std::string& text, size_t at) {
  // The search starts one before the offset, so a line end at the offset itself is reported as the
  // last column of the line it closes, not as a new line.
  size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  size_t line = size_t(std::count(text.begin(), text.begin() + long(lineStart), '\n')) + 1;
  size_t lineEnd = text.find('\n', lineStart);
  std::string shown = text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
  if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
  return "line " + std::to_string(line) + " column " + std::to_string(at - lineStart + 1) + ": " + shown;
}

std::string Describe(const std::string& expected, size_t e, const std::string& actual, size_t a,
                     const std::string& what) {
  return what + "\n  expected at " + Where(expected, e) + "\n  actual at   " + Where(actual, a);
}

}  // namespace

NumbersCompared CompareNumbersWithin(const std::string& expected, const std::string& actual, double relative) {
  NumbersCompared result;
  size_t e = 0, a = 0;
  while (e < expected.size() && a < actual.size()) {
    // Both positions must start a token for a numeric comparison; otherwise the two characters are
    // compared as bytes and both sides advance by one.
    Token te = NumberAt(expected, e), ta = NumberAt(actual, a);
    if (te.length > 0 && ta.length > 0) {
      ++result.numbers;
      std::string se = expected.substr(e, te.length), sa = actual.substr(a, ta.length);
      if (se != sa) {
        double ve = strtod(se.c_str(), nullptr), va = strtod(sa.c_str(), nullptr);
        double limit = relative * std::max(std::fabs(ve), std::fabs(va));
        // Tested before the tolerance, which a difference of zero would always meet: "100" against
        // "100.0" has to fail here.
        if (ve == va) {
          result.mismatch = Describe(expected, e, actual, a, "the same number written differently: " + se + " and " + sa);
          return result;
        }
        // Reached only by unequal values, which must still share their form however close they
        // are: "9.9e-10" against "1e-9" fails for its exponent digits.
        if (te.exponent != ta.exponent || te.exponentSign != ta.exponentSign ||
            te.exponentDigits != ta.exponentDigits) {
          result.mismatch = Describe(expected, e, actual, a, "numbers in different forms: " + se + " and " + sa);
          return result;
        }
        // Negated so that a NaN on either side of the comparison counts as a mismatch. For 1000
        // against 1001 at 1e-12 the limit is about 1e-9, the difference 1, and the ratio shown
        // 0.000999.
        if (!(std::fabs(ve - va) <= limit)) {
          char ratio[64];
          // The divisor cannot be zero: the values are unequal here, so at least one of them has a
          // magnitude above zero.
          snprintf(ratio, sizeof ratio, "%.3g", std::fabs(ve - va) / std::max(std::fabs(ve), std::fabs(va)));
          result.mismatch = Describe(expected, e, actual, a,
                                     "numbers " + se + " and " + sa + " differ by " + ratio + " of the larger");
          return result;
        }
        ++result.differing;
      }
      // The tokens may differ in length, as "0.3" and "0.30000000000000004" do, so each side moves
      // on by its own length.
      e += te.length;
      a += ta.length;
      continue;
    }
    if (expected[e] != actual[a]) {
      result.mismatch = Describe(expected, e, actual, a, "the texts differ");
      return result;
    }
    ++e;
    ++a;
  }
  // The loop stops when either text runs out, so at most one has characters left, and any
  // leftover, even a final line end, is a mismatch.
  if (e < expected.size() || a < actual.size())
    result.mismatch = Describe(expected, e, actual, a,
                               e < expected.size() ? "the actual text ends early" : "the actual text goes on");
  return result;
}

::testing::AssertionResult SameWithNumbersWithin(const std::string& expected, const std::string& actual,
                                                 double relative) {
  NumbersCompared compared = CompareNumbersWithin(expected, actual, relative);
  if (compared.mismatch.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << compared.mismatch;
}
