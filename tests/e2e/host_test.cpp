// The host program and the library's exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/test_support.h"

class HostTest : public TempDirTest {};

namespace {

struct HostCase {
  std::string args;  // shell words
  std::string out;   // whole standard output
  std::vector<std::string> createdEmpty;
};

}  // namespace

TEST_F(HostTest, JoinsArgumentsIntoTheCommandLine) {
  const HostCase cases[] = {
      {"cpuid1", "Marnoscope: cpuid1\n", {}},
      {"Speedy  X", "Marnoscope: Speedy X\n", {}},  // the shell's words, joined by one blank
      {"'speed\nx' -o Q.txt", "Marnoscope: speed\nx -o Q.txt\n", {"Q.txt"}},
      {"-o r.txt speed", "Marnoscope: -o r.txt speed\n", {}},
      {"'  Nope\t'", "Marnoscope:   Nope\t\n", {}},
  };
  for (const HostCase& c : cases) {
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    for (const std::string& name : c.createdEmpty) {
      EXPECT_TRUE(FileExists(name)) << name;
      EXPECT_EQ(ReadWholeFile(name), "");
    }
  }
  EXPECT_FALSE(FileExists("r.txt"));
}

TEST_F(HostTest, NoArgumentsIsTheEmptyLine) {
  CommandResult r = RunHost("");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Marnoscope: \n");
}

// The name after "-o" is the file's name as typed; the command word and the
// option letter are matched whatever their case.
TEST_F(HostTest, OutputNamesKeepTheirCase) {
  ASSERT_EQ(mkdir("CaseDir", 0755), 0);
  ASSERT_EQ(system("echo old > CaseDir/out.txt"), 0);
  const struct {
    const char* args;
    const char* created;
  } cases[] = {
      {"vomode -o CaseDir/Out.txt", "CaseDir/Out.txt"},
      {"VOMODE /O CaseDir/MiXed.TXT", "CaseDir/MiXed.TXT"},
      {"Cpuid1 -O CaseDir/Banner.Txt", "CaseDir/Banner.Txt"},
  };
  for (const auto& c : cases) {
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_TRUE(r.out.rfind("cpuflags=", 0) == 0 || r.out.rfind("Marnoscope: Cpuid1 ", 0) == 0)
        << c.args << ": " << r.out;
    EXPECT_TRUE(FileExists(c.created)) << c.args;
    EXPECT_EQ(ReadWholeFile(c.created), "") << c.args;
  }
  // The lower-cased names were never touched.
  EXPECT_EQ(ReadWholeFile("CaseDir/out.txt"), "old\n");
  EXPECT_EQ(RunShell("ls CaseDir").out, "Banner.Txt\nMiXed.TXT\nOut.txt\nout.txt\n");
}

TEST_F(HostTest, VomodeCreatesTheNamedFileAndLeavesItEmpty) {
  ASSERT_EQ(system("echo old > r.txt"), 0);
  CommandResult r = RunHost("vomode -o r.txt -o sub/none.txt");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("cpuflags=", 0), 0u);
  EXPECT_EQ(ReadWholeFile("r.txt"), "");
  EXPECT_EQ(r.err, "");  // a name that cannot be opened is passed over silently
}

TEST_F(HostTest, HelpAndVersionAreAnsweredByTheHost) {
  CommandResult help = RunHost("--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"speed", "memspeed", "cpuid", "vomode", "timetest1", "-o", "Marnoscope.txt"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.out.find("Marnoscope: "), std::string::npos);

  CommandResult version = RunHost("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("marnoscope ") + MARNOSCOPE_VERSION + "\n");
}

TEST(Exports, SharedLibraryExportsOnlyWinStart) {
  CommandResult nm = RunShell(std::string("nm -D --defined-only ") + ShellQuote(MARNOSCOPE_LIB) +
                              " | awk '$2 ~ /^[A-Z]$/ && $2 != \"A\" {print $3}'");
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  EXPECT_EQ(nm.out, "WinStart\n");
  CommandResult type = RunShell(std::string("nm -D --defined-only ") + ShellQuote(MARNOSCOPE_LIB) +
                                " | grep ' WinStart$'");
  EXPECT_NE(type.out.find(" T WinStart"), std::string::npos) << type.out;
}

// The host runs the library's code only through libmarnoscope.so: of the
// probe it has its own copy of just the command-line reading and the block
// device lookup, not the Linux layer nor any benchmark.
TEST(Exports, TheHostHoldsNoSecondCopyOfTheLibrary) {
  CommandResult ldd = RunShell("ldd " + ShellQuote(MARNOSCOPE_HOST));
  ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
  EXPECT_NE(ldd.out.find("libmarnoscope.so"), std::string::npos) << ldd.out;
  CommandResult nm = RunShell("nm -C --defined-only " + ShellQuote(MARNOSCOPE_HOST) +
                              " | awk '{print $3}' | sed 's/[[(].*//' | sort -u");
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::vector<std::string> defined = SplitLines(nm.out);
  ASSERT_GT(defined.size(), 10u);
  for (const char* name : {"WinStart", "CreateFileA", "SetLastError", "GetLastError", "GetTickCount",
                           "FailWithErrno", "OpenVolumeDevice", "OpenReportStream", "WriteReport", "SpeedSuite",
                           "FileSpeed", "CpuIdReport", "MemWorkerA"})
    EXPECT_EQ(std::count(defined.begin(), defined.end(), name), 0) << name;
  for (const char* name : {"main", "ParseCommandLine", "VolumeDeviceOf"})
    EXPECT_EQ(std::count(defined.begin(), defined.end(), name), 1) << name;
}

// Where a command's lines go, through the host with a command that writes
// to the report stream.
TEST_F(HostTest, TheLastOptionDecidesWhereTheLinesGo) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("Results", 0755), 0);
  struct RouteCase {
    std::string args;
    std::string receiver;  // "stdout" or the file that gets the lines
    std::vector<std::string> empty;
  } cases[] = {
      {"MemSpeed -O First.TXT -o Results/B.txt", "Results/B.txt", {"First.TXT"}},
      {"memspeed /o a.txt -o sub", "stdout", {"a.txt"}},
  };
  for (const RouteCase& c : cases) {
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args;
    std::string lines = c.receiver == "stdout" ? r.out : ReadWholeFile(c.receiver);
    EXPECT_EQ(lines.rfind("MEM.AllocClear ", 0), 0u) << c.args << ": " << lines;
    if (c.receiver != "stdout") {
      EXPECT_EQ(r.out, "") << c.args;
    }
    for (const std::string& name : c.empty) {
      EXPECT_TRUE(FileExists(name)) << c.args;
      EXPECT_EQ(ReadWholeFile(name), "") << c.args << ": " << name;
    }
  }
  EXPECT_FALSE(FileExists("first.txt"));
  EXPECT_FALSE(FileExists("results"));
}
