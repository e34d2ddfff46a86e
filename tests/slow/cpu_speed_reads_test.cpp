// The data reads of one CpuSpeed call, counted by valgrind's cachegrind:
// every sweep of both phases loads each of the 1024 words once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "support/test_support.h"

namespace {

// The "Dr" count of the function `function` (as cachegrind names it),
// summed over all its source lines, from a cachegrind output file.
long long DataReadsOf(const std::string& out, const std::string& function) {
  int drColumn = -1;
  bool inFunction = false;
  long long reads = 0;
  for (const std::string& line : SplitLines(out)) {
    if (line.rfind("events: ", 0) == 0) {
      std::istringstream events(line.substr(8));
      std::string event;
      for (int column = 0; events >> event; ++column)
        if (event == "Dr") drColumn = column;
    } else if (line.rfind("fl=", 0) == 0) {
      inFunction = false;
    } else if (line.rfind("fn=", 0) == 0) {
      inFunction = line.substr(3) == function;
    } else if (inFunction && !line.empty() && isdigit(static_cast<unsigned char>(line[0]))) {
      std::istringstream counts(line);
      long long lineNumber = 0, value = 0;
      counts >> lineNumber;
      for (int column = 0; column <= drColumn && counts >> value; ++column)
        if (column == drColumn) reads += value;
    }
  }
  EXPECT_GE(drColumn, 0) << "no Dr event in the cachegrind output";
  return reads;
}

}  // namespace

class CpuSpeedReads : public TempDirTest {};

TEST_F(CpuSpeedReads, EverySweepLoadsEachWordOnce) {
  auto begin = std::chrono::steady_clock::now();
  CommandResult run = RunShell("valgrind --tool=cachegrind --cachegrind-out-file=cg.out " +
                               ShellQuote(MARNOSCOPE_CPU_SPEED_ONCE));
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Sweeps of the fixed-time phases, from the block counts this run printed.
  std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 8u) << run.out;
  long long timedSweeps = 0;
  for (size_t i = 1; i < lines.size(); i += 2) {
    int ms = 0, blocks = 0;
    ASSERT_EQ(sscanf(lines[i].c_str(), "CPU.t2 %d %d", &ms, &blocks), 2) << lines[i];
    timedSweeps += 1000LL * blocks;
  }
  long long expected = 1024LL * (4LL * 500240 + timedSweeps);
  long long reads = DataReadsOf(ReadWholeFile("cg.out"), "CpuSpeed(_IO_FILE*)");
  printf("cachegrind: %lld data reads in CpuSpeed, %lld expected (%lld timed sweeps), "
         "ratio %.6f, %.1f s\n",
         reads, expected, timedSweeps, double(reads) / double(expected), seconds);
  EXPECT_NEAR(double(reads), double(expected), 0.05 * double(expected));
}
