// The tests' comparer of two builds' outputs: numbers within a relative
// tolerance, everything else byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/number_compare.h"

// An empty mismatch text means that two strings count as the same; otherwise it says why and where
// they part. The first test runs a table of pairs at the default tolerance through
// CompareNumbersWithin and SameWithNumbersWithin, which must agree, and repeats the matching pairs
// with the sides swapped. The second passes its own tolerance in two calls, to show what the
// difference is measured against, and then checks the reported place.
TEST(NumberCompare, NumbersWithinTheToleranceAndTheRestByteForByte) {
  struct Case {
    const char* name;
    std::string expected, actual;
    bool same;
    size_t differing;  // number tokens written differently but within the tolerance
    const char* says;  // part of the mismatch message
  };
  // The default tolerance lies between two rows: 2e-12 in 14534.88 is about 1.4e-16 and passes,
  // 2e-8 is about 1.4e-12 and fails. For the sign row, 1.5 and -1.5 are 3 apart, which is 2 times
  // the larger magnitude.
  const std::vector<Case> cases = {
      {"equal", "{\"value\":14534.883720930235,\"unit\":\"ops/s\"}\n", "{\"value\":14534.883720930235,\"unit\":\"ops/s\"}\n",
       true, 0, ""},
      // 5000 files in 344 ms, as glibc and as mingw-w64's x87 code give it.
      {"last digit", "{\"value\":14534.883720930235}", "{\"value\":14534.883720930233}", true, 1, ""},
      {"geometric mean", "mean 0.9195443664128368\n", "mean 0.9195443664128367\n", true, 1, ""},
      {"one digit fewer", "0.919544366412837,", "0.9195443664128368,", true, 1, ""},
      {"negative, in CSV", "a,-1.0000000000000002,b\r\n", "a,-1,b\r\n", true, 1, ""},
      {"exponent", "} 4.656612875245797e-07\n", "} 4.656612875245798e-07\n", true, 1, ""},
      {"beyond the tolerance", "x 14534.88372093\n", "x 14534.88372095\n", false, 0, "differ by"},
      {"sign", "[1.5]", "[-1.5]", false, 0, "differ by 2 of the larger"},
      {"other exponent form", "} 4.656612875245797e-07\n", "} 4.656612875245798e-007\n", false, 0, "different forms"},
      {"exponent against none", "1e+16", "10000000000000002", false, 0, "different forms"},
      {"same value written differently", "[100]", "[100.0]", false, 0, "written differently"},
      {"exponent width, same value", "1e+05", "1e+005", false, 0, "written differently"},
      {"text", "\"figure\":\"CPU.t1\"", "\"figure\":\"CPU.t2\"", false, 0, "the texts differ"},
      {"digits glued to a word stay text", "MEM.Para64.4B 11", "MEM.Para64.5B 11", false, 0, "the texts differ"},
      {"line end", "a 1\n", "a 1\r\n", false, 0, "the texts differ"},
      {"shorter", "a 1\nb 2\n", "a 1\n", false, 0, "ends early"},
      {"longer", "a 1\n", "a 1\nb 2\n", false, 0, "goes on"},
      {"a number for a word", "run=a.txt 3", "run=a.txt x", false, 0, "the texts differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumbersCompared compared = CompareNumbersWithin(c.expected, c.actual);
    EXPECT_EQ(compared.mismatch.empty(), c.same) << compared.mismatch;
    // An empty `says` is found at position 0 of any text, so this holds for matching rows too.
    EXPECT_NE(compared.mismatch.find(c.says), std::string::npos) << compared.mismatch;
    if (c.same) {
      EXPECT_EQ(compared.differing, c.differing);
      EXPECT_EQ(bool(SameWithNumbersWithin(c.expected, c.actual)), true);
      // Symmetric.
      EXPECT_EQ(CompareNumbersWithin(c.actual, c.expected).mismatch, "");
    } else {
      EXPECT_FALSE(SameWithNumbersWithin(c.expected, c.actual));
    }
  }
}

// The tolerance is relative, on the larger magnitude, and the message names
// the place.
TEST(NumberCompare, ToleranceIsRelativeAndTheMismatchSaysWhere) {
  // One part in 1000001 is just under 1e-6; the next line's 2 in 1000002 is about twice the
  // tolerance.
  EXPECT_EQ(CompareNumbersWithin("1000000", "1000001", 1e-6).mismatch, "");
  EXPECT_NE(CompareNumbersWithin("1000000", "1000002", 1e-6).mismatch, "");
  EXPECT_EQ(CompareNumbersWithin("0.000001", "0.0000010000000000001").mismatch, "");
  // Against zero the difference is the larger magnitude itself, a relative 1, however small the
  // other number is.
  EXPECT_NE(CompareNumbersWithin("0", "0.000000000000001").mismatch, "");
  NumbersCompared compared = CompareNumbersWithin("a 1\nb 2.5 x\n", "a 1\nb 2.6 x\n");
  EXPECT_NE(compared.mismatch.find("line 2 column 3: b 2.5 x"), std::string::npos) << compared.mismatch;
  EXPECT_NE(compared.mismatch.find("line 2 column 3: b 2.6 x"), std::string::npos) << compared.mismatch;
  // The pair that fails, 2.5 against 2.6, is counted along with the 1 before it.
  EXPECT_EQ(compared.numbers, 2u);
}
