// The fault guard on Windows, through a test-only program under Wine.
#include <gtest/gtest.h>

#include "support/test_support.h"

// Compares the guard program's whole output: each failing benchmark must print its first line and
// return 0, and the healthy ones after a failure must still return 1.
class WindowsGuardTest : public WineTest {};

TEST_F(WindowsGuardTest, FaultsAndExceptionsEndOnlyTheirBenchmark) {
  CommandResult r = RunWindowsProgram("guard_host.exe", "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WithoutCarriageReturns(r.out),
            "null-write before\nreturned 0\n"
            "healthy\nreturned 1\n"
            "divide before\nreturned 0\n"
            "illegal before\nreturned 0\n"
            "throw before\nreturned 0\n"
            "healthy\nreturned 1\n"
            "done\n");
}
