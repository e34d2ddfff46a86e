// marnoscope machine on this machine against the system's own tools
// (hostname, uname, nproc, /proc/cpuinfo, /proc/meminfo, findmnt, lsblk),
// its record valid against its schema, and the ways it refuses or fails.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/report_checks.h"
#include "support/test_support.h"

namespace {

// Runs the host program as a separate process in a temporary directory and compares the JSON
// record it writes with what shell commands say about the same machine. Helpers run a command,
// trim its output and hand back the text, which the tests compare with fields of the parsed
// record. Later tests use the record as input: the report program turns it into Prometheus text,
// and a folder of memspeed runs must keep it or be refused because of it. File names are relative
// to the test's own directory, so a closing listing of that directory also shows whether anything
// stray was left.
class MachineTest : public TempDirTest {};

// Cuts spaces and newlines at the end but only spaces at the front, so "  a b \n" becomes "a b"
// and inner newlines of a listing stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // For an empty text find_first_not_of gives npos, and substr(npos) would throw; min turns it
  // into size 0, which yields "".
  return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
}

// Hands back the trimmed output even where the command failed, since EXPECT records the failure
// and goes on. A number parsed from an empty result then throws in std::stol. A command that may
// rightly end with another status needs its own "|| true".
std::string Tool(const std::string& command) {
  CommandResult r = RunShell(command);
  EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
  return Trimmed(r.out);
}

// The first processor's `key` in /proc/cpuinfo.
std::string Cpuinfo(const std::string& key) {
  // Only blanks may stand between the key and the colon, so "model" does not match the "model
  // name" line. A key that is not there gives "" with status 0.
  return Tool("awk -F': ' '/^" + key + "[ \\t]*:/ {print $2; exit}' /proc/cpuinfo");
}

}  // namespace

TEST_F(MachineTest, TheRecordAgreesWithTheSystemsOwnToolsAndItsSchema) {
  SKIP_WITHOUT_JSONSCHEMA();
  CommandResult r = RunHost("machine -o m.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(MachineRecordProblems("m.json"), "");
  nlohmann::json m = nlohmann::json::parse(ReadWholeFile("m.json"));
  // m is not const, so a missing key reads as null and fails its comparison instead of ending the
  // test. Reading m["ids"] this way would add the key, which is why its absence is tested with
  // contains.
  EXPECT_EQ(m["schema"], "marnoscope-machine/1");
  EXPECT_EQ(m["host_name"], Tool("uname -n"));
  EXPECT_EQ(m["os"]["kernel"], "Linux " + Tool("uname -r"));
  EXPECT_EQ(m["processor"]["logical_processors"], std::stol(Tool("nproc --all")));
  EXPECT_EQ(m["processor"]["vendor"], Cpuinfo("vendor_id"));
  EXPECT_EQ(m["processor"]["brand"], Cpuinfo("model name"));
  EXPECT_EQ(m["processor"]["family"], std::stol(Cpuinfo("cpu family")));
  EXPECT_EQ(m["processor"]["model"], std::stol(Cpuinfo("model")));
  EXPECT_EQ(m["processor"]["stepping"], std::stol(Cpuinfo("stepping")));
  EXPECT_EQ(m["processor"]["microcode"], Cpuinfo("microcode"));
  // grep -c prints 0 but ends with status 1 when nothing matches; "|| true" keeps Tool from
  // counting that as a failure.
  bool hypervisor = Tool("grep -c -w hypervisor /proc/cpuinfo || true") != "0";
  EXPECT_EQ(m["processor"]["hypervisor"].is_string(), hypervisor) << m["processor"];
  // /proc/meminfo counts in units of 1024 bytes: 16384000 there must be 16777216000 in the record.
  EXPECT_EQ(m["memory"]["total_bytes"], std::stoll(Tool("awk '/^MemTotal:/ {print $2}' /proc/meminfo")) * 1024);
  EXPECT_EQ(m["volume"]["file_system"], Tool("findmnt -n -o FSTYPE -T ."));
  std::string device = Tool("findmnt -n -o SOURCE -T .");
  // A source such as tmpfs or overlay is no block device that lsblk could describe, so the device
  // fields are compared for /dev/ paths only.
  if (device.rfind("/dev/", 0) == 0) {
    EXPECT_EQ(m["volume"]["device"], device);
    EXPECT_EQ(m["volume"]["size_bytes"], std::stoll(Tool("lsblk -bdno SIZE " + device)));
    // A partition names its parent disk here, sda for /dev/sda1. A whole disk has no parent, so
    // its own name is used: substr(5) drops "/dev/" and leaves sda of /dev/sda.
    std::string disk = Tool("lsblk -no PKNAME " + device);
    if (disk.empty()) disk = device.substr(5);
    EXPECT_EQ(m["volume"]["rotational"], Tool("lsblk -dno ROTA /dev/" + disk) == "1");
    std::string model = Tool("lsblk -dno MODEL /dev/" + disk);
    if (model.empty())
      EXPECT_TRUE(m["volume"]["model"].is_null()) << m["volume"];
    else
      EXPECT_EQ(m["volume"]["model"], model);
  }
  // No ids unless asked for.
  EXPECT_FALSE(m.contains("ids"));
  // Searches the raw text, so the id would be found under whatever key it stood.
  EXPECT_EQ(ReadWholeFile("m.json").find(Tool("cat /etc/machine-id")), std::string::npos);
}

TEST_F(MachineTest, IdsOnlyWithWithIdsAndTheCurrentDirectoryLeftAsItWas) {
  // The library's CPUID report is made elsewhere: the Marnoscope.txt here
  // stays, and nothing is left in the temporary folder.
  { std::ofstream("Marnoscope.txt") << "mine\n"; }
  ASSERT_EQ(RunShell("mkdir tmp").exitCode, 0);
  // Goes through RunShell rather than RunHost so that TMPDIR can be set for this one command; the
  // listing of tmp below then shows what was left there.
  CommandResult r = RunShell("TMPDIR=" + ShellQuote(dir_ + "/tmp") + " " + ShellQuote(MARNOSCOPE_HOST) +
                             " machine --with-ids");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json m = nlohmann::json::parse(r.out);  // standard output holds the record alone
  ASSERT_TRUE(m.contains("ids"));
  EXPECT_EQ(m["ids"]["machine_id"], Tool("cat /etc/machine-id"));
  EXPECT_EQ(ReadWholeFile("Marnoscope.txt"), "mine\n");
  EXPECT_EQ(Tool("ls -A tmp"), "");
  EXPECT_EQ(Tool("ls -A"), "Marnoscope.txt\ntmp");
}

TEST_F(MachineTest, EachFailureGetsOneLineAndNothingIsWrittenThroughALink) {
  ASSERT_EQ(RunShell("echo keep > target && ln -s target planted.json && mkdir folder").exitCode, 0);
  const struct {
    const char* args;
    // 2 where the command line is refused, 1 where the output file cannot be written.
    int status;
    const char* says;  // in its one line; "" where it succeeds
  } cases[] = {
      {"machine --bogus", 2, "machine: --bogus: the machine command takes -o FILE and --with-ids only"},
      {"machine -o", 2, "machine: -o: the machine command takes -o FILE and --with-ids only"},
      {"machine -o nodir/m.json", 1, "machine: nodir/m.json: cannot create: No such file or directory"},
      {"machine -o folder", 1, "machine: folder: cannot write: Is a directory"},
      {"--quiet machine", 2, "machine takes no --runs or --quiet: marnoscope machine [-o FILE] [--with-ids]"},
      {"--runs 2 machine", 2, "machine takes no --runs or --quiet"},
      {"machine -o planted.json", 0, ""},
  };
  for (const auto& c : cases) {
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    // An empty text marks the row that succeeds; its standard error is not looked at. The other
    // texts are searched for as a part of the line, so a row may give just the beginning.
    if (*c.says) {
      EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
      EXPECT_NE(r.err.find(std::string("marnoscope: ") + c.says), std::string::npos) << r.err;
    }
  }
  // The link itself was replaced by the record; what it pointed at is as
  // it was, and no temporary file is left anywhere.
  EXPECT_EQ(ReadWholeFile("target"), "keep\n");
  // test -L ends with 1 for a missing file as well; reading planted.json next shows that it is
  // there.
  EXPECT_EQ(RunShell("test -L planted.json").exitCode, 1);
  EXPECT_NE(ReadWholeFile("planted.json").find("marnoscope-machine/1"), std::string::npos);
  EXPECT_EQ(Tool("ls -A folder"), "");
  // Also shows that the refused rows made neither nodir nor a file of their own.
  EXPECT_EQ(Tool("ls -A"), "folder\nplanted.json\ntarget");
}

TEST_F(MachineTest, ItsRecordGivesPrometheusTheMachinesInfoSeries) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v promtool").exitCode == 0, "needs promtool (Debian prometheus)");
  ASSERT_EQ(RunHost("machine -o m.json").exitCode, 0);
  { std::ofstream("r.txt") << "CPU.t1 399\nCPU.t2 1000 1319\n"; }
  CommandResult prom = RunReport("prom --machine m.json r.txt > out.prom");
  ASSERT_EQ(prom.exitCode, 0) << prom.err;
  CommandResult check = RunShell("promtool check metrics < out.prom");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  // Silence is asked for besides status 0, so a mere remark of promtool fails too.
  EXPECT_EQ(check.out + check.err, "");
  nlohmann::json m = nlohmann::json::parse(ReadWholeFile("m.json"));
  std::string text = ReadWholeFile("out.prom");
  // The newline in the search ties the name to the start of a line, and + 1 steps over it. Where
  // nothing is found, npos + 1 wraps to 0 and info is the whole text, which the next check refuses
  // unless the series opens it. info runs on to the end of the text, not of the line.
  std::string info = text.substr(std::min(text.size(), text.find("\nmarnoscope_machine_info{") + 1));
  EXPECT_EQ(info.rfind("marnoscope_machine_info{host_name=\"" + m["host_name"].get<std::string>() + "\",", 0), 0u) << text;
  // The commas on both sides mean the label must be neither the first nor the last in the braces.
  EXPECT_NE(info.find(",processor=\"" + m["processor"]["brand"].get<std::string>() + "\","), std::string::npos) << info;
  EXPECT_NE(info.find(",memory_bytes=\"" + std::to_string(m["memory"]["total_bytes"].get<int64_t>()) + "\","),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("} 1\n"), std::string::npos);

  // What is no record: one line, status 2, nothing written.
  { std::ofstream("other.json") << "{\"schema\": \"marnoscope-result/1\"}\n"; }
  // In turn: a file that is not JSON, JSON with another schema, and no file at all.
  for (const char* record : {"r.txt", "other.json", "missing.json"}) {
    CommandResult bad = RunReport(std::string("prom --machine ") + record + " r.txt");
    EXPECT_EQ(bad.exitCode, 2) << record;
    EXPECT_EQ(bad.out, "") << record;
    EXPECT_EQ(SplitLines(bad.err).size(), 1u) << bad.err;
    EXPECT_EQ(bad.err.rfind(std::string("marnoscope-report: prom --machine ") + record + ": ", 0), 0u) << bad.err;
  }
}

TEST_F(MachineTest, AFolderOfRunsHoldsTheRecordAndAFileForEachRun) {
  // A folder that a timer has written into before: this machine's record
  // and an earlier run (made in the same second as this set, say).
  ASSERT_EQ(RunShell("mkdir fleet").exitCode, 0);
  ASSERT_EQ(RunHost("machine -o fleet/machine.json").exitCode, 0);
  const std::string record = ReadWholeFile("fleet/machine.json");
  { std::ofstream("fleet/memspeed-20261225-101052-1.txt") << "MEM.AllocClear 152 (1315 MB/sec)\n"; }
  // The slash at the end is what makes -o name a folder.
  CommandResult set = RunHost("memspeed --runs 2 -o fleet/");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "");
  std::vector<std::string> names = SplitLines(Tool("ls fleet"));
  // The record, the earlier run and the two new ones.
  ASSERT_EQ(names.size(), 4u) << Tool("ls fleet");
  EXPECT_EQ(names[0], "machine.json");
  EXPECT_EQ(ReadWholeFile("fleet/machine.json"), record);  // the record stays as it was
  EXPECT_EQ(names[1], "memspeed-20261225-101052-1.txt");
  // memspeed-YYYYMMDD-HHMMSS-N.txt, one whole run each.
  for (size_t i = 2; i < 4; ++i) {
    const std::string& name = names[i];
    EXPECT_EQ(name.rfind("memspeed-", 0), 0u) << name;
    EXPECT_EQ(name.size(), names[1].size()) << name;
    // The last six characters are "-N.txt": names[2] must end in "-1.txt" and names[3] in
    // "-2.txt", hence i - 1.
    EXPECT_EQ(name.substr(name.size() - 6), "-" + std::to_string(i - 1) + ".txt") << name;
    CommandResult json = RunReport("json " + ShellQuote("fleet/" + name));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json run = nlohmann::json::parse(json.out);
    EXPECT_EQ(run["kind"], "memspeed") << name;
    EXPECT_EQ(run["cut_short"], false) << name;
  }
}

TEST_F(MachineTest, AFolderOfOtherFilesOrOfAnotherMachineIsRefusedWithOneLine) {
  ASSERT_EQ(RunHost("machine -o record.json").exitCode, 0);
  // other/machine.json is this machine's real record with only the host name changed, so the name
  // alone must bring the refusal. Were the pattern not to match, the copy would still name this
  // machine.
  ASSERT_EQ(RunShell("mkdir mixed other && touch mixed/notes.txt && "
                     "sed 's/\"host_name\": \"[^\"]*\"/\"host_name\": \"elsewhere\"/' record.json > other/machine.json")
                .exitCode,
            0);
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"memspeed -o mixed/", 2, "marnoscope: -o mixed/: the folder holds notes.txt, which is neither a machine record nor a "
                                "run file: give each machine a folder of its own"},
      {"memspeed -o other/", 2, "marnoscope: other/machine.json is the record of another machine (elsewhere): give "
                                "each machine a folder of its own"},
      {"cpuid -o runs/", 2, "marnoscope: -o runs/: only speed and memspeed write their runs into a folder"},
      {"memspeed -o nodir/runs/", 1, "marnoscope: -o nodir/runs/: cannot make the folder: No such file or directory"},
  };
  for (const auto& c : cases) {
    CommandResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args;
    // Compares the whole of standard error, so a second line or a hint would fail here.
    EXPECT_EQ(r.err, std::string(c.says) + "\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Nothing was run or written.
  EXPECT_EQ(Tool("ls -A mixed other"), "mixed:\nnotes.txt\n\nother:\nmachine.json");
  // Status 1 means that neither exists; either one being there would give 0.
  EXPECT_EQ(RunShell("test -e runs || test -e Marnoscope.txt").exitCode, 1);
}
