// Sets of marnoscope.exe under Wine that meet in one machine's folder: sets
// started together run one at a time, the others refused with the running
// set named, and a set whose host was killed blocks no set after its last
// run has ended.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

class RunFolderSetsExeTest : public WineTest {};

std::string Wine() {
  return "WINEPREFIX=" + ShellQuote(MARNOSCOPE_WINEPREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine " +
         ShellQuote(WindowsBuildDir() + "/marnoscope.exe");
}

// The lines of standard error that are the host's own (not Wine's).
std::string OwnLines(const std::string& err) {
  std::string own;
  for (const std::string& line : SplitLines(WithoutCarriageReturns(err)))
    if (line.rfind("wine: ", 0) != 0) own += line + "\n";
  return own;
}

}  // namespace

TEST_F(RunFolderSetsExeTest, SetsStartedTogetherRunOneAtATimeAndAKilledHostBlocksNoLaterSet) {
  const std::regex refused(
      "marnoscope: -o w\\\\: another set is running into this folder \\(memspeed -o w\\\\, started [0-9]{4}-[0-9]{2}-"
      "[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC, process [0-9]+\\): one set at a time\n");
  size_t ran = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string script = "for i in 1 2 3; do ( " + Wine() + " memspeed --quiet -o 'w\\' 2>err.$i; " +
                               "echo $? > end.$i ) & done; wait";
    ASSERT_EQ(RunShell("bash -c " + ShellQuote(script)).exitCode, 0);
    int succeeded = 0;
    for (int i = 1; i <= 3; ++i) {
      int status = -1;
      std::ifstream("end." + std::to_string(i)) >> status;
      const std::string err = OwnLines(ReadWholeFile("err." + std::to_string(i)));
      if (status == 0) {
        ++succeeded;
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(status, 2) << err;
        EXPECT_TRUE(std::regex_match(err, refused)) << err;
      }
    }
    EXPECT_GE(succeeded, 1);
    ran += size_t(succeeded);
  }
  EXPECT_EQ(WholeRunsInFolder("w/", "memspeed"), ran);
  EXPECT_FALSE(FileExists("w/marnoscope.lock"));

  // The host killed during its second run, once that run is under way
  // (its process holds the 200 MiB of its passes: under Wine, a process
  // whose parent dies while it is still starting never gets going): the
  // run goes on to its end, holding the lock, and then the folder is free.
  ASSERT_EQ(RunShell("mkdir k").exitCode, 0);
  CommandResult killed = RunShell(Wine() + " memspeed --quiet --runs 3 -o 'k\\' 2>/dev/null & pid=$!; "
                                  "for i in $(seq 1200); do c=$(pgrep -f 'memspeed -o k.memspeed-.*-2[.]txt'); "
                                  "r=$(awk '/^VmRSS/ {print $2}' /proc/${c:-0}/status 2>/dev/null); "
                                  "[ \"${r:-0}\" -gt 150000 ] && break; sleep 0.05; done; "
                                  "kill -KILL $pid; wait $pid; echo $?; "
                                  "for i in $(seq 600); do test -e k/marnoscope.lock || break; sleep 0.1; done");
  EXPECT_EQ(killed.out, "137\n") << killed.err;
  EXPECT_FALSE(FileExists("k/marnoscope.lock"));
  CommandResult next = RunShell(Wine() + " memspeed --quiet -o 'k\\'");
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(WholeRunsInFolder("k/", "memspeed"), 3u);  // the killed set's two, the next set's one
}
