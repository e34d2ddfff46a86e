// Sets of runs: `--runs N` leaves N complete runs one after another, in
// the -o file or on standard output, with the library's lines unchanged;
// the hints come once, after the last run; a bad N is one line.
#include <gtest/gtest.h>

#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

class RunsTest : public TempDirTest {};

namespace {

std::vector<std::string> Times(const std::vector<std::string>& run, int n) {
  std::vector<std::string> all;
  for (int i = 0; i < n; ++i) all.insert(all.end(), run.begin(), run.end());
  return all;
}

const char kAllocationFailure[] = "ERROR. Unable to allocate memory";
const char kMemoryHint[] =
    "marnoscope: ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be "
    "allocated: the address-space limit (ulimit -v) is 100000 kB; raise it or run with more memory\n";

}  // namespace

TEST_F(RunsTest, ThreeMemspeedRunsIntoTheFileAndTwoOnStandardOutput) {
  // The file is made anew, as by one run.
  RunShell("echo an older run > r.txt");
  CommandResult toFile = RunHost("memspeed --runs=3 -o r.txt");
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(toFile.err, "");
  std::string text = ReadWholeFile("r.txt");
  EXPECT_EQ(LinesMismatch(text, Times(MemSpeedPatterns(false), 3)), "") << text;
  // The report program reads three whole runs of it, numbered in turn.
  CommandResult jsonl = RunShell(ShellQuote(MARNOSCOPE_REPORT) + " jsonl r.txt");
  EXPECT_EQ(jsonl.exitCode, 0) << jsonl.err;
  std::vector<std::string> documents = SplitLines(jsonl.out);
  ASSERT_EQ(documents.size(), 3u) << jsonl.out;
  for (size_t i = 0; i < documents.size(); ++i) {
    EXPECT_NE(documents[i].find("\"run\":" + std::to_string(i + 1) + ","), std::string::npos) << documents[i];
    EXPECT_NE(documents[i].find("\"lines\":79,\"cut_short\":false"), std::string::npos) << documents[i];
  }

  CommandResult toStdout = RunHost("--runs 2 memspeed");
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.err, "");
  EXPECT_EQ(LinesMismatch(toStdout.out, Times(MemSpeedPatterns(false), 2)), "") << toStdout.out;
  EXPECT_EQ(RunShell("ls -A").out, "r.txt\n");
}

TEST_F(RunsTest, ABadNumberOfRunsIsOneLineAndNothingRuns) {
  const char* kCases[] = {"--runs 0 speed -o r.txt", "--runs 101 memspeed -o r.txt", "--runs x speed -o r.txt",
                          "speed -o r.txt --runs", "--runs=-1 speed -o r.txt", "--runs 2 vomode -o r.txt",
                          "--runs 2 cpuid", "--runs 3", "--runs 2 timetest1"};
  for (const char* args : kCases) {
    SCOPED_TRACE(args);
    CommandResult r = RunHost(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(SplitLines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("marnoscope: --runs", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(RunShell("ls -A").out, "");
  }
}

// Each run of the set meets the same limit: one hint for all of them. The
// sanitizers reserve far more address space than the limit: their builds
// leave this test out.
#if !MARNOSCOPE_SANITIZED
TEST_F(RunsTest, TheHintsComeOnceAfterTheLastRun) {
  const std::string limited = "ulimit -v 100000 && " + ShellQuote(MARNOSCOPE_HOST);
  CommandResult toFile = RunShell(limited + " memspeed --runs 3 -o m.txt");
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadWholeFile("m.txt"), std::string(kAllocationFailure) + kAllocationFailure + kAllocationFailure);
  EXPECT_EQ(toFile.err, kMemoryHint);

  CommandResult toStdout = RunShell(limited + " memspeed --runs 2");
  EXPECT_EQ(toStdout.out, std::string(kAllocationFailure) + kAllocationFailure);
  EXPECT_EQ(toStdout.err, kMemoryHint);

  // The -o file cannot be opened: each run's lines go to standard output,
  // as one run's would, and that is said once too.
  CommandResult unopened = RunShell(limited + " memspeed --runs 2 -o nodir/m.txt");
  EXPECT_EQ(unopened.out, std::string(kAllocationFailure) + kAllocationFailure);
  EXPECT_EQ(unopened.err,
            "marnoscope: -o nodir/m.txt: the file could not be opened for writing (its directory nodir: No such file "
            "or directory), so the result lines went to standard output\n" +
                std::string(kMemoryHint));
  EXPECT_EQ(RunShell("ls -A").out, "m.txt\n");
}
#endif
