// The hosts' own options: taken out of the arguments, the rest joined into
// the command-line text; a bad number of runs is one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/arguments.h"

namespace {

// Hands word lists to ReadHostArguments in the shape of main's argc and argv. Read takes its list
// by value and puts a program name in front, which must not turn up in the joined text. The tables
// cover lines that are accepted, with the host's options before or after the command, and lines
// that are refused with a message. RunsRefusal is a separate check, made on the command text and
// the number of runs.
HostArguments Read(std::vector<const char*> args) {
  args.insert(args.begin(), "marnoscope");
  return ReadHostArguments(int(args.size()), args.data());
}

}  // namespace

TEST(HostArguments, OptionsOfTheHostAreTakenOut) {
  using Action = HostArguments::Action;
  const struct {
    std::vector<const char*> args;
    Action action;
    std::string text;
    bool quiet;
    // Stays 1 when the line has no --runs; both "--runs 5" and "--runs=100" set it.
    int runs;
  } cases[] = {
      {{}, Action::kRun, "", false, 1},
      {{"speed", "-o", "r.txt"}, Action::kRun, "speed -o r.txt", false, 1},
      {{"--runs", "5", "speed", "-o", "r.txt"}, Action::kRun, "speed -o r.txt", false, 5},
      {{"speed", "--runs=100", "--quiet"}, Action::kRun, "speed", true, 100},
      {{"memspeed", "--runs", "1"}, Action::kRun, "memspeed", false, 1},
      {{"--quiet", "a b", "c"}, Action::kRun, "a b c", true, 1},
      {{"--help"}, Action::kHelp, "", false, 1},
      {{"--version"}, Action::kVersion, "", false, 1},
      // Not alone: a word of the command line like any other.
      {{"speed", "--help"}, Action::kRun, "speed --help", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HostArguments read = Read(c.args);
    EXPECT_EQ(read.action, c.action);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.quiet, c.quiet);
    EXPECT_EQ(read.runs, c.runs);
    EXPECT_EQ(read.error, "");
  }
}

TEST(HostArguments, ABadNumberOfRunsIsOneLine) {
  // Zero, a sign, a fraction, trailing letters, an empty word and a number too long for any
  // integer type all end in this same sentence, after the word as it was typed.
  const std::string range = "the number of runs must be a whole number from 1 to 100";
  const struct {
    std::vector<const char*> args;
    std::string error;
  } cases[] = {
      {{"speed", "--runs"}, "marnoscope: --runs needs the number of runs, from 1 to 100"},
      {{"speed", "--runs", "0"}, "marnoscope: --runs 0: " + range},
      {{"speed", "--runs", "101"}, "marnoscope: --runs 101: " + range},
      {{"speed", "--runs", "-3"}, "marnoscope: --runs -3: " + range},
      {{"speed", "--runs", "2.5"}, "marnoscope: --runs 2.5: " + range},
      {{"speed", "--runs", "5x"}, "marnoscope: --runs 5x: " + range},
      {{"speed", "--runs", ""}, "marnoscope: --runs : " + range},
      {{"speed", "--runs=99999999999999999999"}, "marnoscope: --runs 99999999999999999999: " + range},
      {{"--runs", "speed"}, "marnoscope: --runs speed: " + range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    HostArguments read = Read(c.args);
    EXPECT_EQ(read.action, HostArguments::Action::kRefuse);
    EXPECT_EQ(read.error, c.error);
    // The message carries no line end of its own, so whoever prints it has to add one.
    EXPECT_EQ(read.error.find('\n'), std::string::npos);
  }
}

TEST(HostArguments, OnlySpeedAndMemspeedMakeSetsOfRuns) {
  EXPECT_EQ(RunsRefusal("speed", 5), "");
  EXPECT_EQ(RunsRefusal("memspeed", 100), "");
  // A single run is no set, so a count of 1 passes for a command that is refused at 2.
  EXPECT_EQ(RunsRefusal("cpuid", 1), "");
  EXPECT_EQ(RunsRefusal("vomode", 2), "marnoscope: --runs 2: only speed and memspeed make sets of runs, not vomode");
  // An empty command text stands for the CPUID report, so the message names the report instead of
  // ending in a blank.
  EXPECT_EQ(RunsRefusal("", 3),
            "marnoscope: --runs 3: only speed and memspeed make sets of runs, not the CPUID report");
}
