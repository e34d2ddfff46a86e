// The processor timing code in Marnoscope.dll: timetest1 under Wine, and the
// machine code of the timed routines in the 32-bit build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/test_support.h"
#include "support/timing_checks.h"

class TimeTest1Dll : public WineTest {};

TEST_F(TimeTest1Dll, WritesMarnoscopeTxtAndNothingToTheNamedFile) {
  CommandResult dll = RunDll("timetest1 -o r.txt");
  // The run succeeds with -o r.txt given, so the checks below can tell the two files apart: r.txt
  // is created but stays empty, and the ten passes go to Marnoscope.txt.
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(dll.out, "");
  std::string text = ReadWholeFile("Marnoscope.txt");
  EXPECT_NE(text.find("\r\n"), std::string::npos) << "text mode writes CRLF";
  ExpectTenPasses(WithoutCarriageReturns(text));
  EXPECT_TRUE(FileExists("r.txt"));
  EXPECT_EQ(ReadWholeFile("r.txt"), "");
}

TEST_F(TimeTest1Dll, UnopenableReportFileGivesOneLineOnStandardError) {
  // A directory of the report's name makes the open fail even for root, whom file permissions
  // would not stop.
  ASSERT_EQ(mkdir("Marnoscope.txt", 0755), 0);
  CommandResult dll = RunDll("timetest1");
  // The failed open does not change the exit status, so only standard error shows it.
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(dll.out, "");
  std::vector<std::string> lines = SplitLines(WithoutCarriageReturns(dll.err));
  ASSERT_EQ(lines.size(), 1u) << dll.err;
  EXPECT_EQ(lines[0].rfind("ERROR. Unable to open Marnoscope.txt: ", 0), 0u) << dll.err;
  EXPECT_EQ(RunShell("ls -A Marnoscope.txt").out, "");
}

TEST(TimingDllCode, CpuSpeedSweepsAreScalarThirtyTwoBitLoads) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  // The symbol is the mangled CpuSpeed(_iobuf*) with the extra leading underscore of 32-bit
  // Windows; another parameter type would change it.
  ExpectScalarSweepsOfCpuSpeed(
      Disassemble("i686-w64-mingw32-objdump", MARNOSCOPE_DLL, "__Z8CpuSpeedP6_iobuf"));
}

TEST(TimingDllCode, TimeTest1ReadingPairsHoldOnlyTheStores) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  ExpectReadingPairsOfTimeTest1(
      Disassemble("i686-w64-mingw32-objdump", MARNOSCOPE_DLL, "__Z9TimeTest1v"));
}
