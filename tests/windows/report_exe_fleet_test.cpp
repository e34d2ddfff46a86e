// marnoscope-report.exe under Wine screens a simulated fleet (fleet_sim)
// as the Linux program does: the same machines, groups and verdicts, byte
// for byte but for the last digits of computed numbers.
#include <gtest/gtest.h>

#include <string>

#include "support/number_compare.h"
#include "support/report_checks.h"
#include "support/test_support.h"

class ReportExeFleetTest : public WineTest {};

TEST_F(ReportExeFleetTest, ASimulatedFleetGetsTheLinuxProgramsScreen) {
  CommandResult made = RunShell(ShellQuote(MARNOSCOPE_FLEET_SIM) +
                                " --out fleet --machines 240 --groups 4 --seed 3 --fault-share 0.02");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  for (const char* form : {"fleet --json fleet", "fleet fleet", "fleet --prom fleet"}) {
    SCOPED_TRACE(form);
    CommandResult linux = RunReport(form);
    CommandResult windows = RunReportExe(form);
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    EXPECT_EQ(windows.exitCode, linux.exitCode) << windows.err;
    EXPECT_EQ(windows.err, linux.err);
    EXPECT_TRUE(SameWithNumbersWithin(linux.out, windows.out));
  }
  // The fleet has something to tell: its faulty machines are flagged.
  EXPECT_NE(RunReport("fleet fleet").out.find(": slower in "), std::string::npos);
}
