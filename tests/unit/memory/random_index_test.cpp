// The pseudo-random index of the General family's fourth pass.
#include <gtest/gtest.h>

#include "memory/random_index.h"

namespace {
// Checks MemRandomIndex first at chosen values of k, where the product with 16807 passes the
// element count or wraps in 32 bits, and then at every k of a buffer of this many elements.
const int32_t kElements = 52428800;
}

TEST(MemRandomIndex, CasesAlongTheProduct) {
  struct Case {
    int32_t k;
    int32_t expected;
    const char* what;
  } cases[] = {
      {0, 0, "zero"},
      {1, 16807, "the multiplier itself"},
      {3119, 52421033, "last product below the element count"},
      {3120, 9040, "product 52437840 reaches the count: minus one count"},
      {100000, 2978400, "product 1680700000 minus 32 counts"},
      {127773, 50328811, "last product at or below 2^31 - 1"},
      {127774, 127774, "first wrapped product, negative: the step reads element k"},
      {255547, 11133, "wrapped product 11133, small and positive: used as it is"},
      {868985321, 0, "beyond the count: product exactly 2^31 - 1, first remainder 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(MemRandomIndex(c.k, kElements), c.expected) << c.what;
}

TEST(MemRandomIndex, EveryStepStaysInsideTheBuffer) {
  int32_t ownElement = 0;
  for (int32_t k = 0; k < kElements; ++k) {
    int32_t r = MemRandomIndex(k, kElements);
    ASSERT_GE(r, 0) << k;
    ASSERT_LT(r, kElements) << k;
    // The bound leaves out the steps whose product does not wrap, such as k = 0, which also maps
    // to itself. What remains is k from 127774 up, kElements - 127774 steps, the divisor of the
    // share.
    if (r == k && k > 127773) ++ownElement;
  }
  // Once the product wraps, about half of all steps read their own element.
  double share = double(ownElement) / double(kElements - 127774);
  EXPECT_GT(share, 0.45);
  EXPECT_LT(share, 0.55);
}
