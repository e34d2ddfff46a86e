// Sets of runs that meet in one machine's folder, with the real host: sets
// started together run one at a time (the others refused, naming the one
// that runs), a set killed mid-way blocks no later set, a planted file of
// the next name is left alone, and inputs past their bounds or holding
// control bytes get one line each.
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

class RunFolderSetsTest : public TempDirTest {};

std::vector<std::string> Names(const std::string& folder) {
  return SplitLines(RunShell("ls -A " + folder).out);
}

struct SetEnd {
  std::string pid;
  int status = -1;
  std::string err;
};

// `count` hosts started at once with `args`; each one's process, status
// and standard error.
std::vector<SetEnd> StartTogether(int count, const std::string& args) {
  std::string script = "pids=(); for i in $(seq " + std::to_string(count) + "); do " +
                       ShellQuote(MARNOSCOPE_HOST) + " " + args + " 2>err.$i & pids+=($!); done; " +
                       "for i in $(seq " + std::to_string(count) + "); do wait ${pids[i-1]}; " +
                       "echo ${pids[i-1]} $? > end.$i; done";
  EXPECT_EQ(RunShell("bash -c " + ShellQuote(script)).exitCode, 0);
  std::vector<SetEnd> ends;
  for (int i = 1; i <= count; ++i) {
    SetEnd end;
    std::ifstream("end." + std::to_string(i)) >> end.pid >> end.status;
    end.err = ReadWholeFile("err." + std::to_string(i));
    RunShell("rm -f end." + std::to_string(i) + " err." + std::to_string(i));
    ends.push_back(end);
  }
  return ends;
}

}  // namespace

TEST_F(RunFolderSetsTest, SetsStartedTogetherRunOneAtATimeAndEveryRunOfASetThatRanIsWhole) {
  const std::regex refused(
      "marnoscope: -o (f[0-9]/): another set is running into this folder \\(memspeed -o f[0-9]/( --runs 2)?, "
      "started [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC, process ([0-9]+)\\): one set at a time\n");
  size_t ran[2] = {0, 0};
  // Two folders not yet made, then the same two again with sets of two.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = "f" + std::to_string(round % 2) + "/";
    const int runs = round < 2 ? 1 : 2;
    std::vector<SetEnd> ends =
        StartTogether(3, "memspeed --quiet" + std::string(runs > 1 ? " --runs 2" : "") + " -o " + folder);
    std::set<std::string> running;
    for (const SetEnd& end : ends)
      if (end.status == 0) running.insert(end.pid), ran[round % 2] += size_t(runs);
    EXPECT_GE(running.size(), 1u);
    for (const SetEnd& end : ends) {
      if (end.status == 0) {
        EXPECT_EQ(end.err, "");
        continue;
      }
      EXPECT_EQ(end.status, 2) << end.err;
      std::smatch match;
      ASSERT_TRUE(std::regex_match(end.err, match, refused)) << end.err;
      EXPECT_EQ(match[1].str(), folder);
      EXPECT_EQ(running.count(match[3].str()), 1u) << "names a set that did not run: " << end.err;
    }
  }
  // Every run of every set that ran, each whole in a file of its own; no
  // lock left behind.
  for (int f = 0; f < 2; ++f) {
    const std::string folder = "f" + std::to_string(f) + "/";
    EXPECT_EQ(WholeRunsInFolder(folder, "memspeed"), ran[f]) << folder;
  }
}

TEST_F(RunFolderSetsTest, ASetKilledInTheMiddleBlocksNoSetAfterIt) {
  const std::string host = ShellQuote(MARNOSCOPE_HOST);
  // Ended by SIGTERM: it cleans up after itself, its lock file too.
  CommandResult ended = RunShell(host + " memspeed --quiet --runs 3 -o t/ & pid=$!; "
                                 "for i in $(seq 1200); do ls t/memspeed-*-1.txt >/dev/null 2>&1 && break; sleep 0.05; done; "
                                 "kill -TERM $pid; wait $pid; echo $?; ls -A t | grep -c memspeed");
  EXPECT_EQ(ended.out, "143\n1\n") << ended.err;
  EXPECT_FALSE(FileExists("t/marnoscope.lock"));
  // Killed while its second run is under way: its lock file stays, unheld.
  CommandResult killed = RunShell(host + " memspeed --quiet --runs 3 -o k/ & pid=$!; "
                                  "for i in $(seq 1200); do ls k/memspeed-*-2.txt >/dev/null 2>&1 && break; sleep 0.05; done; "
                                  "kill -KILL $pid; wait $pid; echo $?");
  EXPECT_EQ(killed.out, "137\n") << killed.err;
  EXPECT_EQ(RunShell("test -f k/marnoscope.lock").exitCode, 0);
  CommandResult next = RunHost("memspeed --quiet -o k/");
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err, "");
  std::vector<std::string> names = Names("k/");
  ASSERT_EQ(names.size(), 4u) << RunShell("ls -A k").out;  // the record, two of the killed set, the new one
  EXPECT_EQ(names[0], "machine.json");
  CommandResult json = RunReport("json " + ShellQuote("k/" + names[3]));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["cut_short"], false);
}

TEST_F(RunFolderSetsTest, APlantedFileOfTheNextNameIsLeftAsItWas) {
  // Under the first two numbers of each of the next twenty seconds,
  // whichever the set starts in (on a busy machine too): a link to a file
  // outside, and a file.
  ASSERT_EQ(RunShell("mkdir p && echo victim > victim && now=$(date +%s) && for i in $(seq 0 19); do "
                     "s=$(date -u -d @$((now + i)) +%Y%m%d-%H%M%S); ln -s ../victim p/memspeed-$s-1.txt; "
                     "echo planted > p/memspeed-$s-2.txt; done")
                .exitCode,
            0);
  CommandResult set = RunHost("memspeed --quiet -o p/");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(ReadWholeFile("victim"), "victim\n");
  CommandResult links = RunShell("find p -type l | wc -l; grep -l planted p/* | wc -l; ls p | grep -c -- -3.txt");
  EXPECT_EQ(links.out, "20\n20\n1\n");
}

TEST_F(RunFolderSetsTest, InputsPastTheirBoundsOrHoldingControlBytesGetOneEscapedLineEach) {
  ASSERT_EQ(RunHost("machine -o record.json").exitCode, 0);
  ASSERT_EQ(RunShell("mkdir fleet").exitCode, 0);
  ASSERT_EQ(RunHost("memspeed --quiet -o fleet/m/").exitCode, 0);
  // A record of more than 1 MiB (one long field), a row of JSON Lines with
  // such a record, rows of over 4 MiB and of over 64 MiB, a run file with
  // control bytes.
  const std::string record = ReadWholeFile("record.json");
  const std::string big = "{\"schema\": \"marnoscope-machine/1\", \"host_name\": \"" + std::string(1100000, 'x') + "\"}";
  ASSERT_EQ(RunShell("mkdir big && cp fleet/m/memspeed-* big/").exitCode, 0);
  { std::ofstream("big/machine.json") << big; }
  { std::ofstream("big.json") << big; }
  CommandResult row = RunReport("jsonl --machine record.json fleet/m/memspeed-*");
  ASSERT_EQ(row.exitCode, 0) << row.err;
  nlohmann::json bigRow = nlohmann::json::parse(row.out);
  bigRow["machine"]["kernel"] = std::string(1100000, 'k');
  {
    std::ofstream rows("rows.jsonl");
    rows << bigRow.dump() << '\n' << std::string(5 << 20, ' ') << "{}\n" << std::string(65 << 20, ' ') << "\n[\n"
         << "{\"schema\": 5}\n{\"schema\": 5}\n";
  }
  { std::ofstream("garbage.txt") << "MEM.AllocClear 152 (1315 MB/sec)\n\x01\x1b[31mred\xff\n"; }
  const struct {
    const char* what;
    bool host;
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"a set into a folder whose record is too large", true, "memspeed -o big/", 2,
       "marnoscope: big/machine.json: larger than 1 MiB, which no machine record is\n"},
      {"the fleet of such a folder", false, "fleet big/", 2,
       "marnoscope-report: fleet: big/machine.json: larger than 1 MiB, which no machine record is\n"},
      {"--machine naming one", false, "prom --machine big.json fleet/m/memspeed-*", 2,
       "marnoscope-report: prom --machine big.json: larger than 1 MiB, which no machine record is\n"},
      {"rows too large", false, "fleet rows.jsonl", 2,
       "marnoscope-report: fleet: rows.jsonl:1: its machine record is larger than 1 MiB, which no machine record is\n"
       "marnoscope-report: fleet: rows.jsonl:2: a row longer than 4 MiB, which no run with its record is\n"
       "marnoscope-report: fleet: rows.jsonl:3: a row longer than 4 MiB, which no run with its record is\n"
       "marnoscope-report: fleet: rows.jsonl:4: not JSON\n"
       "marnoscope-report: fleet: rows.jsonl:5: not a marnoscope-result/1 document\n"
       "marnoscope-report: fleet: rows.jsonl:6: not a marnoscope-result/1 document\n"},
      {"a run file with control bytes", false, "json garbage.txt", 2,
       "marnoscope-report: garbage.txt:2: garbage: \\x01\\x1b[31mred\\xff\n"},
      {"a folder name with control bytes", true, "cpuid -o $'r\\x1b[2J/'", 2,
       "marnoscope: -o r\\x1b[2J/: only speed and memspeed write their runs into a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult r = c.host ? RunShell("bash -c " + ShellQuote(ShellQuote(MARNOSCOPE_HOST) + " " + c.args))
                             : RunReport(c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_EQ(r.err, c.says);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Names("big/").size(), 2u);  // nothing run there
}
