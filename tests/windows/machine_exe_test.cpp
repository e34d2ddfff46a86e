// marnoscope.exe machine under Wine: a record valid against its schema,
// the processor as the Linux host's record has it on this same machine,
// the current directory left as it was, and one line for a failure.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "support/report_checks.h"
#include "support/test_support.h"

// Runs marnoscope.exe and judges it by its exit status, its error text and the files it leaves
// behind. The expected processor fields come from the Linux host program, run within the same
// test, so no hardware values are written down here. Run files go through the report program as
// well, which must recognise their kind. Each test ends on an exact directory listing, so a stray
// file there fails it.
class MachineExeTest : public WineTest {};

TEST_F(MachineExeTest, TheRecordIsValidAndItsProcessorIsTheLinuxHosts) {
  SKIP_WITHOUT_JSONSCHEMA();
  { std::ofstream("Marnoscope.txt") << "mine\n"; }
  // The temporary stream above closed at the end of its statement, so the text is on disk before
  // the program starts.
  CommandResult r = RunWindowsProgram("marnoscope.exe", "machine -o m.json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WithoutCarriageReturns(r.out), "");
  EXPECT_EQ(MachineRecordProblems("m.json"), "");
  nlohmann::json windows = nlohmann::json::parse(ReadWholeFile("m.json"));
  CommandResult linux = RunHost("machine");
  ASSERT_EQ(linux.exitCode, 0) << linux.err;
  nlohmann::json host = nlohmann::json::parse(linux.out);
  for (const char* field : {"brand", "vendor", "family", "model", "stepping", "hypervisor", "logical_processors"})
    EXPECT_EQ(windows["processor"][field], host["processor"][field]) << field;
  EXPECT_TRUE(windows["os"]["kernel"].get<std::string>().rfind("Windows NT ", 0) == 0) << windows["os"];
  // Read as 64 bits because a 32-bit int ends just below 2 GiB: 8 GiB is 8589934592.
  EXPECT_GT(windows["memory"]["total_bytes"].get<int64_t>(), 0);
  // No --with-ids was given. contains() only looks, while operator[] on this non-const document
  // would insert a null member.
  EXPECT_FALSE(windows.contains("ids"));
  EXPECT_EQ(ReadWholeFile("Marnoscope.txt"), "mine\n");
  EXPECT_EQ(RunShell("ls -A").out, "Marnoscope.txt\nm.json\n");
}

TEST_F(MachineExeTest, AFailureGetsOneLine) {
  const struct {
    const char* args;
    int status;
    // Compared as a prefix, so the second case leaves open what follows "cannot create: ".
    const char* says;
  } cases[] = {
      {"machine --bogus", 2, "marnoscope: machine: --bogus: the machine command takes -o FILE and --with-ids only"},
      {"machine -o 'nodir\\m.json'", 1, "marnoscope: machine: nodir\\m.json: cannot create: "},
  };
  for (const auto& c : cases) {
    CommandResult r = RunWindowsProgram("marnoscope.exe", c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args;
    // Wine's own word on the volume of drive Z: (this machine's /, which
    // cannot be opened here) is no line of ours.
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(WithoutCarriageReturns(r.err)))
      if (line.rfind("wine: ", 0) != 0) lines.push_back(line);
    // Guards lines[0] below; a failure here ends the test, later cases included.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind(c.says, 0), 0u) << lines[0];
  }
  // Neither failure leaves a file, nor is nodir created.
  EXPECT_EQ(RunShell("ls -A").out, "");
}

TEST_F(MachineExeTest, AFolderOfRunsHoldsTheRecordAndAFileForEachRun) {
  CommandResult set = RunWindowsProgram("marnoscope.exe", "memspeed --runs 2 -o 'fleet\\'");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // ls sorts the names, which puts machine.json ahead of memspeed-.
  std::vector<std::string> names = SplitLines(RunShell("ls fleet").out);
  ASSERT_EQ(names.size(), 3u) << RunShell("ls fleet").out;
  EXPECT_EQ(names[0], "machine.json");
  EXPECT_EQ(MachineRecordProblems("fleet/machine.json"), "");
  // The index doubles as the run number: names[1] must end in "-1.txt", six characters, which
  // holds for one-digit runs only.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(names[i].rfind("memspeed-", 0), 0u) << names[i];
    EXPECT_EQ(names[i].substr(names[i].size() - 6), "-" + std::to_string(i) + ".txt");
    CommandResult json = RunReport("json " + ShellQuote("fleet/" + names[i]));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["kind"], "memspeed");
  }
  // A folder of other files: one line, nothing run.
  ASSERT_EQ(RunShell("mkdir mixed && touch mixed/notes.txt").exitCode, 0);
  CommandResult mixed = RunWindowsProgram("marnoscope.exe", "memspeed -o 'mixed\\'");
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_EQ(WithoutCarriageReturns(mixed.err),
            "marnoscope: -o mixed\\: the folder holds notes.txt, which is neither a machine record nor a run file: give "
            "each machine a folder of its own\n");
  EXPECT_EQ(RunShell("ls -A mixed").out, "notes.txt\n");
}
