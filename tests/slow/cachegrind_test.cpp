// The data reads of one full memspeed run, counted by valgrind's cachegrind:
// they must be the reads that the passes state, within 5%.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>

#include "support/memspeed_lines.h"
#include "support/test_support.h"

class CachegrindTest : public TempDirTest {};

TEST_F(CachegrindTest, FullRunReadsWhatThePassesState) {
  // Reads per repetition, in units of one read per 32-bit element
  // (52,428,800): General 3 (OR, sum, pseudo-random; its store pass only
  // writes), 2t 2, SeqLong 2, 8t1 1, Seq16 1, and half a unit for each pass
  // over 64-bit words, Seq64, i64kt1 and i64.4t1: 10.5, four times: 42. The
  // parallel runs: run A four passes of half a unit on each thread, 4; run B
  // four passes of a quarter on each thread, 2. The clear pass only writes.
  const double expected = 48 * 52428800.0;

  CommandResult r = RunShell("valgrind --tool=cachegrind --cache-sim=yes --cachegrind-out-file=cg.out " +
                             ShellQuote(MARNOSCOPE_HOST) + " memspeed -o m.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(MemSpeedMismatch(ReadWholeFile("m.txt"), false), "");

  // The "summary:" line of the output file, in the order of its "events:"
  // line (Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw).
  std::vector<std::string> events, totals;
  for (const std::string& line : SplitLines(ReadWholeFile("cg.out"))) {
    std::vector<std::string>* into = nullptr;
    if (line.rfind("events:", 0) == 0) into = &events;
    if (line.rfind("summary:", 0) == 0) into = &totals;
    if (!into) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) into->push_back(word);
  }
  ASSERT_EQ(events.size(), totals.size()) << r.err;
  double reads = -1;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i] == "Dr") reads = atof(totals[i].c_str());
  ASSERT_GE(reads, 0) << "no Dr count";
  RecordProperty("data_reads", std::to_string(int64_t(reads)));
  printf("data reads %.0f, passes state %.0f, ratio %.4f\n", reads, expected, reads / expected);
  EXPECT_NEAR(reads / expected, 1.0, 0.05);
}
