// Marnoscope.dll under Wine, run the way Windows runs it:
// rundll32.exe Marnoscope.dll,WinStart <command line>.
#include <gtest/gtest.h>

#include "support/test_support.h"

// Passes command lines to the DLL through rundll32 and checks the exit status, the console text
// and the files left in the current directory, against the native host or fixed text. Directory
// listings are compared whole, so a stray file fails a test. The two export tests start no Wine:
// they read the built DLL with objdump and are skipped where there is no Windows build.
class DllTest : public WineTest {};

TEST_F(DllTest, VomodePrintsTheSameLineAsTheNativeHost) {
  CommandResult native = RunHost("vomode");
  CommandResult dll = RunDll("vomode");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(WithoutCarriageReturns(dll.out), native.out);
  // rfind from position 0 can match only at the start, so this tests a prefix; it also keeps two
  // equally empty outputs from passing.
  EXPECT_EQ(dll.out.rfind("cpuflags=", 0), 0u) << dll.out;
}

TEST_F(DllTest, WordOutsideTheTablePrintsTheBanner) {
  CommandResult dll = RunDll("cpuid1 -o Named.TXT");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(WithoutCarriageReturns(dll.out), "Marnoscope: cpuid1 -o Named.TXT\n");
  // The name was lower-cased, the file created and left empty.
  CommandResult listing = RunShell("ls");
  EXPECT_EQ(listing.out, "named.txt\n");
  EXPECT_EQ(ReadWholeFile("named.txt"), "");
}

TEST_F(DllTest, OutputNamesAreLowerCasedAndCommandWordsMatchedInAnyCase) {
  // Windows file names ignore case: the DLL lowers the whole line, the name
  // after the option included, as it always has.
  ASSERT_EQ(system("mkdir CaseDir"), 0);
  // The folder keeps its capitals on disk while the line is lowered: CaseDir/Out.TXT becomes
  // casedir/out.txt, which still reaches CaseDir because Wine ignores case in lookups.
  for (const char* args : {"VoMode /O CaseDir/Out.TXT", "VOMODE -O CaseDir/MiXed.Txt"}) {
    CommandResult dll = RunDll(args);
    ASSERT_EQ(dll.exitCode, 0) << dll.err;
    EXPECT_EQ(dll.out.rfind("cpuflags=", 0), 0u) << args << ": " << dll.out;
  }
  EXPECT_EQ(RunShell("ls CaseDir").out, "mixed.txt\nout.txt\n");
  // The option creates the file, but the vomode line goes to the console, so the file stays empty.
  EXPECT_EQ(ReadWholeFile("CaseDir/out.txt"), "");
}

TEST(DllExports, OnlyWinStartAtOrdinalOne) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  CommandResult dump = RunShell("i686-w64-mingw32-objdump -p " + ShellQuote(MARNOSCOPE_DLL));
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const std::string& p = dump.out;
  size_t table = p.find("Export Address Table -- Ordinal Base 1");
  ASSERT_NE(table, std::string::npos) << p;
  EXPECT_NE(p.find("Export Address Table \t\t00000001"), std::string::npos);
  EXPECT_NE(p.find("[Name Pointer/Ordinal] Table\t00000001"), std::string::npos);
  size_t names = p.find("[Ordinal/Name Pointer] Table");
  ASSERT_NE(names, std::string::npos);
  // Cut at the blank line so that the search for "@" sees export names only; the added line feed
  // ends the last name again.
  std::string nameTable = p.substr(names, p.find("\n\n", names) - names) + "\n";
  // Index 0 plus the ordinal base of 1 gives ordinal 1.
  EXPECT_NE(nameTable.find("[   0] WinStart\n"), std::string::npos) << nameTable;
  EXPECT_EQ(nameTable.find("@"), std::string::npos) << nameTable;
}

TEST(DllExports, WinStartRemovesItsSixteenBytesOfArguments) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  // awk waits for the function's label, then prints the first ret after it and stops.
  CommandResult ret = RunShell("i686-w64-mingw32-objdump -d " + ShellQuote(MARNOSCOPE_DLL) +
                               " | awk '/<_WinStart@16>:/{f=1} f&&/\\tret/{print; exit}'");
  ASSERT_EQ(ret.exitCode, 0) << ret.err;
  // The callee pops its own arguments under stdcall: 0x10 is 16 bytes, four arguments of 4 bytes.
  EXPECT_NE(ret.out.find("ret    $0x10"), std::string::npos) << ret.out;
}
