// The CPUID report of Marnoscope.dll under Wine against the native one,
// both pinned to the same core: the 32-bit build must read and decode the
// processor exactly as the native build does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

// rundll32 under Wine, in the current directory, with the tests' prefix.
CommandResult RunDllPinned(const std::string& pin, const std::string& args) {
  return RunShell(pin + "env WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) +
                  " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine rundll32.exe " +
                  ShellQuote(MARNOSCOPE_DLL) + ",WinStart " + args);
}

}  // namespace

class CpuidDllTest : public WineTest {};

TEST_F(CpuidDllTest, ReportEqualsTheNativeOneOnTheSameCore) {
  std::string pin = PinnedToOneCore();
  CommandResult native = RunShell(pin + ShellQuote(MARNOSCOPE_HOST) + " cpuid");
  ASSERT_EQ(native.exitCode, 0) << native.err;
  std::string nativeReport = ReadWholeFile("Marnoscope.txt");
  ASSERT_EQ(unlink("Marnoscope.txt"), 0);

  CommandResult dll = RunDllPinned(pin, "cpuid");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(WithoutCarriageReturns(dll.out), "Marnoscope: cpuid\n");
  std::string dllReport = ReadWholeFile("Marnoscope.txt");
  // Text mode on Windows: every line ends with CR LF.
  EXPECT_NE(dllReport.find("MaxMask="), std::string::npos);
  EXPECT_NE(dllReport.find("\r\n"), std::string::npos);
  for (size_t at = dllReport.find('\n'); at != std::string::npos; at = dllReport.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && dllReport[at - 1] == '\r') << "a bare line feed at " << at;
  EXPECT_EQ(WithoutCarriageReturns(dllReport), nativeReport);
}

TEST_F(CpuidDllTest, EmptyLineRunsTheReportAndAnUncreatableFileIsReported) {
  CommandResult dll = RunDll("");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(WithoutCarriageReturns(ReadWholeFile("Marnoscope.txt")).rfind("MaxMask=", 0), 0u);

  ASSERT_EQ(unlink("Marnoscope.txt"), 0);
  ASSERT_EQ(mkdir("Marnoscope.txt", 0755), 0);
  dll = RunDll("cpuid");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(WithoutCarriageReturns(dll.out), "Marnoscope: cpuid\n");
  std::string err = WithoutCarriageReturns(dll.err);
  EXPECT_EQ(err.rfind("ERROR.  Cannot create Marnoscope.txt: ", 0), 0u) << err;
  EXPECT_EQ(SplitLines(err).size(), 1u) << err;
  EXPECT_EQ(RunShell("ls -A").out, "Marnoscope.txt\n");
}
