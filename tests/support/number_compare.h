// Comparing the outputs of two builds of the same program whose computed
// numbers may differ in their last bits (another libm, another rounding of
// intermediate results): every number of one text within a relative
// tolerance of the number in the same place of the other, everything else
// byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// The relative tolerance between the Linux and the Windows programs.
constexpr double kCrossBuildTolerance = 1e-12;

struct NumbersCompared {
  std::string mismatch;    // "" when the texts agree, else the first difference
  size_t numbers = 0;      // number tokens compared
  size_t differing = 0;    // of those, written differently (but within the tolerance)
};

// Walks `expected` and `actual` together. A number token is an optional
// minus sign, digits, an optional fraction and an optional exponent, not
// glued to a word before it (so "CPU.t1" and "a.txt#2" stay text, and the
// digits in them are compared as bytes or as equal numbers). Two number
// tokens agree when their texts are equal, or when their values differ by
// at most `relative` of the larger magnitude and are written in the same
// form: both with an exponent or neither, the exponents with the same sign
// and number of digits ("1e-07" never passes for "1e-007"). Equal values
// written differently ("100" and "100.0") do not agree.
NumbersCompared CompareNumbersWithin(const std::string& expected, const std::string& actual,
                                     double relative = kCrossBuildTolerance);

// For EXPECT_TRUE: the texts agree as above.
::testing::AssertionResult SameWithNumbersWithin(const std::string& expected, const std::string& actual,
                                                 double relative = kCrossBuildTolerance);
