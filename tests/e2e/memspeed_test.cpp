// The memspeed command run by the host program and by a host that loads
// the library itself, under real limits of the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/memspeed_lines.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

class MemspeedTest : public TempDirTest {};

namespace {

// An objdump line names an MMX, SSE or AVX register.
bool NamesVectorRegister(const std::string& line) {
  for (const char* name : {"%xmm", "%ymm", "%zmm", "%mm"})
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The mnemonic of an objdump line "  addr:<tab>mnemonic operands".
std::string Mnemonic(const std::string& line) {
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return "";
  size_t end = line.find_first_of(" \t", tab + 1);
  return line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
}

}  // namespace

TEST_F(MemspeedTest, FullRunLeavesTheWholeSequenceInTheFile) {
  CommandResult r = RunHost("memspeed -o m.txt");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");  // in the tsan build: no report
  std::string text = ReadWholeFile("m.txt");
  EXPECT_EQ(MemSpeedMismatch(text, false), "") << text;
}

// Hosts that end at once after the call: the lines are in the file all the
// same.
struct EndingHost {
  const char* name;
  const char* options;  // of the dlopen host
};

class MemspeedHostEndsTest : public MemspeedTest, public testing::WithParamInterface<EndingHost> {};

TEST_P(MemspeedHostEndsTest, LinesAreInTheFile) {
  CommandResult r = RunShell(ShellQuote(MARNOSCOPE_DLOPEN_HOST) + GetParam().options + ShellQuote(MARNOSCOPE_LIB) +
                             " 'memspeed -o m.txt'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string text = ReadWholeFile("m.txt");
  EXPECT_EQ(MemSpeedMismatch(text, false), "") << text;
}

INSTANTIATE_TEST_SUITE_P(
    , MemspeedHostEndsTest,
    testing::Values(
        // With _exit right after the call, without unloading the library:
        // only the call itself can have written the lines out.
        EndingHost{"WhenWinStartReturns", " --no-unload "},
        // Unloading the library, then ending.
        EndingHost{"WhenTheHostUnloadsTheLibrary", " "}),
    [](const testing::TestParamInfo<EndingHost>& info) { return std::string(info.param.name); });

// The thread sanitizer's shadow memory would count as the process's own:
// its build leaves this test out.
#if !MARNOSCOPE_THREAD_SANITIZED
TEST_F(MemspeedTest, TwoRunsInOneProcessDoNotHoldTwoBuffers) {
  // Peak resident size of a process that runs memspeed twice, against the
  // 200 MiB buffer: a buffer kept from the first run would double it. The
  // address sanitizer must hand freed blocks back at once for this.
  CommandResult r = RunShell("ASAN_OPTIONS=quarantine_size_mb=0 /usr/bin/time -f %M -o rss.txt " +
                             ShellQuote(MARNOSCOPE_DLOPEN_HOST) + " " + ShellQuote(MARNOSCOPE_LIB) +
                             " 'memspeed -o a.txt' 'memspeed -o b.txt'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(MemSpeedMismatch(ReadWholeFile("a.txt"), false), "");
  EXPECT_EQ(MemSpeedMismatch(ReadWholeFile("b.txt"), false), "");
  long peakKiB = atol(ReadWholeFile("rss.txt").c_str());
  EXPECT_GT(peakKiB, 200 * 1024) << "the buffer was touched";
  EXPECT_LT(peakKiB, 300 * 1024) << "one buffer at a time";
}
#endif

// The sanitizers reserve far more address space than the limit: their
// builds leave this test out.
#if !MARNOSCOPE_SANITIZED
TEST_F(MemspeedTest, AllocationFailureWritesOnlyTheErrorText) {
  // An address-space limit far below the 200 MiB buffer.
  // (--quiet: the library's own standard error, without the host's hint.)
  CommandResult r = RunShell("ulimit -v 100000 && " + ShellQuote(MARNOSCOPE_HOST) + " --quiet memspeed");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ERROR. Unable to allocate memory");
  EXPECT_EQ(r.err, "");
}
#endif

TEST_F(MemspeedTest, WorkerThreadThatCannotStartIsReportedAndNotWaitedFor) {
  // A limit of one process for the user: the host runs, but no thread can
  // be started. Root is not held to the limit, so the run drops to the
  // nobody user, from a copy of the programs in a directory it may read.
  CommandResult copy = RunShell("chmod 755 . && cp " + ShellQuote(MARNOSCOPE_HOST) + " " +
                                ShellQuote(MARNOSCOPE_LIB) + " .");
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // (The leak check of the address sanitizer needs a thread of its own.)
  CommandResult r = RunShell("ASAN_OPTIONS=detect_leaks=0 timeout 300 " + asUser +
                             "prlimit --nproc=1 ./marnoscope memspeed");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Nothing of the library's own on standard error; the host's hints name
  // the limit that stopped each worker.
  std::vector<std::string> hints = SplitLines(r.err);
  ASSERT_EQ(hints.size(), 2u) << r.err;
  const char* const runs[] = {"MEM.ParaSep64.4A", "MEM.Para64.4B"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(hints[i].rfind(std::string("marnoscope: ") + runs[i] + " FAIL worker thread not started: ", 0), 0u)
        << hints[i];
    EXPECT_NE(hints[i].find("the limit of processes of this user (ulimit -u) is 1"), std::string::npos) << hints[i];
  }
  // The usual full run up to the parallel runs, then one line for each.
  std::vector<std::string> patterns = MemSpeedPatterns(false);
  patterns.resize(patterns.size() - 10);
  patterns.insert(patterns.end(), {"MEM.ParaSep64.4A FAIL worker thread not started", "",
                                   "MEM.Para64.4B FAIL worker thread not started", ""});
  EXPECT_EQ(LinesMismatch(r.out, patterns), "") << r.out;
}

TEST(MemspeedCode, PassesMakeNoPackedVectorAccess) {
  // The disassembly of the memory benchmark's routines in the shared
  // library (MemSpeed, its families where they were not inlined, the
  // parallel runs and the workers): no instruction may move memory through
  // a vector register other than a scalar double (the clear line's rate).
  std::string dis = MemoryRoutinesDisassembly("objdump", MARNOSCOPE_LIB);
  for (const std::string& line : SplitLines(dis)) {
    if (!NamesVectorRegister(line)) continue;
    std::string op = Mnemonic(line);
    EXPECT_TRUE(op == "movsd" || op.rfind("cvtsi2sd", 0) == 0 || op == "pxor") << line;
    EXPECT_FALSE(op == "pxor" && line.find('(') != std::string::npos) << line;
  }
}
