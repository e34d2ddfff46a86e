// The CPUID report under valgrind's memcheck: decoding leaves that were
// never queried (a low highest leaf, an extended value with bits 14-30 set)
// must not read uninitialised memory, on the fake processors and on this one.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

const char kMemcheck[] = "valgrind --quiet --error-exitcode=99 --track-origins=yes ";

}  // namespace

class CpuidMemcheckTest : public TempDirTest {};

TEST_F(CpuidMemcheckTest, FakeProcessorReportsReadOnlyInitialisedMemory) {
  CommandResult r = RunShell(kMemcheck + ShellQuote(std::string(MARNOSCOPE_BUILD_DIR) +
                                                    "/tests/fake_cpu_tests") +
                             " --gtest_filter='CpuidReportTest.*' --gtest_brief=1");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("uninitialised"), std::string::npos) << r.err;
}

TEST_F(CpuidMemcheckTest, HostReportReadsOnlyInitialisedMemory) {
  CommandResult r = RunShell(kMemcheck + ShellQuote(MARNOSCOPE_HOST) + " cpuid");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Marnoscope: cpuid\n");
  EXPECT_EQ(ReadWholeFile("Marnoscope.txt").rfind("MaxMask=", 0), 0u);
}
