// The progress line's text: which benchmark runs, how many of its lines
// are in, and the time left from the pace of the lines seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/progress_text.h"

namespace {

std::vector<std::string> Repeated(const std::string& line, int times) {
  return std::vector<std::string>(size_t(times), line);
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The text up to the time left.
std::string Head(const std::string& text) { return text.substr(0, text.find(", about ")); }

double SecondsLeft(const std::string& text) {
  size_t at = text.find(", about ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + 8));
}

}  // namespace

TEST(ProgressText, NamesTheBenchmarkRunningAndItsLines) {
  const std::vector<std::string> cpu = Repeated("CPU.t1 200", 8);
  const struct {
    std::string command;
    std::vector<std::string> lines;
    std::string head;
  } cases[] = {
      {"speed", {}, "speed: CPU loop, 0 of 8 lines"},
      {"speed", Repeated("CPU.t2 1000 2300", 3), "speed: CPU loop, 3 of 8 lines"},
      // A finished benchmark hands over to the next one.
      {"speed", cpu, "speed: file churn, 0 of 12 lines"},
      // The CPU loop failed before its first line: the file churn runs.
      {"speed", {"FILE.t1 166 5000"}, "speed: file churn, 1 of 12 lines"},
      {"speed", Joined({cpu, Repeated("FILE.t3 400 0", 12), {"MEM.AllocClear 196 (1020 MB/sec)"}}),
       "speed: memory passes, 1 of 46 lines"},
      // No memory: the error text carries the first volume line.
      {"speed", Joined({cpu, Repeated("FILE.t3 400 0", 12), {"ERROR. Unable to allocate memoryIO.t1 FAIL gle=5"}}),
       "speed: memory passes, 1 of 46 lines"},
      {"speed", Joined({cpu, {"IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)"}}),
       "speed: raw volume reads, 1 of 5 lines"},
      {"memspeed", {"MEM.AllocClear 170 (1176 MB/sec)"}, "memspeed: General passes, 0 of 17 lines"},
      // The empty line that closes a family belongs to it.
      {"memspeed", Joined({{"MEM.AllocClear 170 (1176 MB/sec)"}, Repeated("MEM.General t1=20", 16), {""}}),
       "memspeed: 2-lane passes, 0 of 13 lines"},
      {"memspeed", Joined({{"MEM.AllocClear 170 (1176 MB/sec)"}, Repeated("MEM.General t1=20", 16)}),
       "memspeed: General passes, 16 of 17 lines"},
      // More lines than a benchmark has (a line this table does not know
      // of) never show as more than all of them.
      {"memspeed", Repeated("MEM.Para64.4B 10 9", 9), "memspeed: Para64.4B run, 5 of 5 lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(Head(ProgressText(c.command, c.lines, 1.0)), c.head) << c.head;
}

TEST(ProgressText, TheTimeLeftFollowsThePaceOfTheLinesSeen) {
  const std::vector<std::string> cpu = Repeated("CPU.t1 200", 8);
  double usual = SecondsLeft(ProgressText("speed", cpu, 5.0));
  double twiceAsSlow = SecondsLeft(ProgressText("speed", cpu, 10.0));
  ASSERT_GT(usual, 0);
  EXPECT_NEAR(twiceAsSlow, 2 * usual, 1.0);
  // Everything in: nothing left.
  std::vector<std::string> all = Joined({cpu, Repeated("FILE.t1 1 1", 12), Repeated("MEM.Seq16 18", 46),
                                         Repeated("IO.SeqBigWait 111 (1.11mS) (3603 MB/sec)", 5)});
  EXPECT_EQ(SecondsLeft(ProgressText("speed", all, 16.0)), 0);
  // Before the first line the usual duration counts down.
  EXPECT_GT(SecondsLeft(ProgressText("speed", {}, 0.0)), SecondsLeft(ProgressText("speed", {}, 3.0)));
  EXPECT_EQ(SecondsLeft(ProgressText("speed", {}, 1000.0)), 0);
}

TEST(ProgressText, NothingForCommandsWithoutResultLines) {
  for (const char* command : {"vomode", "cpuid", "timetest1", "", "speedy"})
    EXPECT_EQ(ProgressText(command, {"CPU.t1 200"}, 1.0), "") << command;
}

// In a set of runs the line says which run it is, and the time left adds
// the runs to come, each at the pace of this one.
TEST(ProgressText, ASetOfRunsSaysWhichRunAndCountsTheRest) {
  const std::vector<std::string> cpu = Repeated("CPU.t1 200", 8);
  EXPECT_EQ(Head(ProgressText("speed", cpu, 5.0, 2, 5)), "speed: run 2 of 5, file churn, 0 of 12 lines");
  EXPECT_EQ(Head(ProgressText("memspeed", {}, 0.0, 1, 3)), "memspeed: run 1 of 3, clear pass, 0 of 1 lines");
  // One run of one: the line of a single run.
  EXPECT_EQ(ProgressText("speed", cpu, 5.0, 1, 1), ProgressText("speed", cpu, 5.0));

  double thisRun = SecondsLeft(ProgressText("speed", cpu, 5.0, 5, 5));
  EXPECT_EQ(thisRun, SecondsLeft(ProgressText("speed", cpu, 5.0)));
  // The CPU loop is 5.5 of the 18 usual seconds: a whole run at this pace
  // takes 5 / 5.5 * 18 s.
  double whole = 5.0 / 5.5 * 18.0;
  EXPECT_NEAR(SecondsLeft(ProgressText("speed", cpu, 5.0, 2, 5)), thisRun + 3 * whole, 1.0);
  // Before the first line of the first run: every run at the usual pace.
  EXPECT_NEAR(SecondsLeft(ProgressText("speed", {}, 0.0, 1, 4)), 4 * 18.0, 1.0);
}
