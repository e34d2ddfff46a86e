// The hint rules that both hosts share, against a fake platform: each cause
// from the lines that it leaves and the state of the system that the
// platform reports, and the words of its hint.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_host_platform.h"
#include "host/core/hints.h"

namespace {

// Healthy output is kept here in fragments, and a table row swaps in a broken one, so that the
// cause under test is the one thing that can give a hint. Hints turns a row into a FinishedRun and
// a new FakeHostPlatform, calls HintsAfter and strips the frame that the hints share, leaving
// plain sentences to compare. The platform has to be set up before that call, as the same output
// line gets different words under different system states. The test for a set of runs calls
// HintsAfter itself, because it has to fill in where the runs start.
const char kCpu[] =
    "CPU.t1 200\nCPU.t2 1000 2300\nCPU.t1 200\nCPU.t2 1000 2300\nCPU.t1 200\nCPU.t2 1000 2300\n"
    "CPU.t1 200\nCPU.t2 1000 2300\n";
// One line is enough for the memory part to count as present: the runs that went well carry no
// other MEM line and give no hint.
const char kMem[] = "MEM.AllocClear 196 (1020 MB/sec)\n";
// The volume lines after the first.
const char kIoRest[] =
    "IO.SeqBigWait 400 (4.00mS) (500 MB/sec)\n"
    "IO.SeqBigWaitGap 400 (4.00mS) (500 MB/sec)\n"
    "IO.RandomLongSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
    "IO.SeqBigQueue 400 (4.00mS) (500 MB/sec) [4]\n";
// The first line followed by the same four as in kIoRest. Rows about a bad first line put their
// own line before kIoRest instead, so the volume part still has its five tests and nothing is
// reported as missing.
const char kIoFull[] =
    "IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 400 (4.00mS) (500 MB/sec)\n"
    "IO.SeqBigWaitGap 400 (4.00mS) (500 MB/sec)\n"
    "IO.RandomLongSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
    "IO.SeqBigQueue 400 (4.00mS) (500 MB/sec) [4]\n";
// Stops before IO.RandomLongSmallWait and IO.SeqBigQueue, the two tests that read far regions.
// These are the names that the hint about a small volume has to list.
const char kIoSmall[] =
    "IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 0)\n"
    "IO.SeqBigWait 400 (4.00mS) (500 MB/sec)\n"
    "IO.SeqBigWaitGap 400 (4.00mS) (500 MB/sec)\n";

// The file churn's twelve lines, each with `t1`, `t2` and `t3` files.
std::string File(int t1 = 5000, int t2 = 5000, int t3 = 900) {
  std::string out;
  // The first element spells out std::pair so that the type of the list can be deduced; the bare
  // braces after it then convert to that type. The time stays at 400 throughout, and a count of 0
  // plays a phase that could not create its files.
  for (const auto& [name, count] : {std::pair{"FILE.t1", t1}, {"FILE.t2", t2}, {"FILE.t3", t3}})
    for (int i = 0; i < 4; ++i) out += std::string(name) + " 400 " + std::to_string(count) + "\n";
  return out;
}

// Keeps the order CPU, FILE, MEM, IO of a whole speed run and lets a row replace just the volume
// part. Rows that need other FILE counts, or no MEM line, join the fragments by hand in the same
// order.
std::string Speed(const std::string& io = kIoFull) { return kCpu + File() + kMem + io; }

// Begins with the verb because the hints put it straight after "the current directory". The fake
// platform hands out this text and the expected hints repeat it, so the two cannot drift apart.
const char kNotWritable[] = "is not writable by this user (uid 1000: Permission denied)";

// One table row: a system state, a command, the output it left and the hints that must follow.
// Rows are filled by position, so a field added anywhere but at the end shifts the values of the
// existing rows.
struct HintCase {
  const char* what;
  // Called on a new platform for each row, so a change made for one row cannot leak into the next.
  std::function<void(FakeHostPlatform&)> system;  // the state of the system
  std::string command;
  std::string stdoutText;  // the lines on standard output, or
  std::string resultFile;  // the -o file, whose lines are `fileText`
  std::string fileText;
  // An empty list is a check as well: the run must then give no hint at all.
  std::vector<std::string> hints;  // whole lines, without "marnoscope: " and the line end
};

// For rows that need nothing special. Their expected words rest on the defaults of
// FakeHostPlatform, such as a user without root's rights and a current directory that can be
// written, so changing those defaults changes what these rows test.
void Same(FakeHostPlatform&) {}

std::vector<std::string> Hints(const HintCase& c) {
  FakeHostPlatform platform;
  // Has to come before HintsAfter, which takes the causes from the platform's state.
  c.system(platform);
  FinishedRun run;
  run.command = c.command;
  run.stdoutText = c.stdoutText;
  run.resultFile = c.resultFile;
  // The -o file exists on the platform only if the row has no standard output text. A row with
  // both, such as "-o d", leaves the file out: its lines went to standard output because the file
  // could not be opened, and the hint has to say so.
  if (!c.resultFile.empty() && c.stdoutText.empty()) platform.files[c.resultFile] = c.fileText;
  std::vector<std::string> out;
  for (std::string hint : HintsAfter(run, platform)) {
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // hint begins with the prefix.
    EXPECT_EQ(hint.rfind("marnoscope: ", 0), 0u) << hint;
    EXPECT_EQ(hint.back(), '\n') << hint;
    // The prefix "marnoscope: " is 12 characters and the line end is 1, hence 12 and 13. For
    // "marnoscope: x\n", 14 characters long, this is substr(12, 1), which gives "x". A change of
    // prefix has to change both numbers.
    out.push_back(hint.substr(12, hint.size() - 13));
  }
  return out;
}

}  // namespace

TEST(HostHints, LinuxCausesAndTheirWords) {
  // Stands in for the whole volume part. The expected lists hold a single hint, so the volume
  // tests that have no line after this failure must not be reported as missing too.
  const std::string io5 = "IO.t1 FAIL gle=5\n";
  // Several rows share their output and differ in the system alone. After gle=5 the advice depends
  // on whether the user is root, whether the device is known and whether a group may read it. Zero
  // counts are told apart by their pattern: all three with a directory that cannot be written
  // blame the directory, t3 alone blames O_DIRECT, and t1 alone in a writable directory gets no
  // further cause. The long path is "/" and 299 letters, 300 bytes against the 259 allowed.
  const HintCase cases[] = {
      {"a run that went well", Same, "speed", Speed(), "", "", {}},
      {"memspeed that went well", Same, "memspeed", kMem, "", "", {}},
      {"no memory, no limit", Same, "memspeed", "ERROR. Unable to allocate memory", "", "",
       {"ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be allocated: the "
        "system had not enough free memory"}},
      {"no memory under a limit", [](FakeHostPlatform& p) { p.memoryLimits = "the data limit (ulimit -d) is 9 kB"; },
       "memspeed", "", "m.txt", "ERROR. Unable to allocate memory",
       {"ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be allocated: the data "
        "limit (ulimit -d) is 9 kB; raise it or run with more memory"}},
      {"volume refused to a user, with the group that may read it",
       [](FakeHostPlatform& p) { p.readersGroup = "disk"; }, "speed", Speed(io5), "", "",
       {"IO.t1 FAIL gle=5: access to /dev/sda1, the block device that holds the current directory, was denied: raw "
        "reads need root or read access to /dev/sda1 (members of the group disk have it); run it as root, for "
        "example with sudo"}},
      {"volume refused, no device found", [](FakeHostPlatform& p) { p.volume = ""; }, "speed", Speed(io5), "", "",
       {"IO.t1 FAIL gle=5: access to the block device that holds the current directory was denied: raw reads need "
        "root or read access to the device; run it as root, for example with sudo"}},
      {"volume refused to root", [](FakeHostPlatform& p) { p.privileged = true; }, "speed", Speed(io5), "", "",
       {"IO.t1 FAIL gle=5: /dev/sda1, the block device that holds the current directory, could not be opened even "
        "as root: this system (a container, a security module) does not let it be read raw; run on a disk that it "
        "lets root read"}},
      {"no device: tmpfs", [](FakeHostPlatform& p) { p.devicelessKind = "tmpfs"; }, "speed",
       Speed("IO.t1 FAIL gle=15\n"), "", "",
       {"IO.t1 FAIL gle=15: no block device holds the current directory (it is on tmpfs), so there is no volume to "
        "read raw; run from a directory on a disk"}},
      {"no device, kind unknown", Same, "speed", Speed("IO.t1 FAIL gle=15\n"), "", "",
       {"IO.t1 FAIL gle=15: no block device holds the current directory, so there is no volume to read raw; run from "
        "a directory on a disk"}},
      {"a path too long", [](FakeHostPlatform& p) { p.currentDirectory = "/" + std::string(299, 'd'); }, "speed",
       Speed("IO.t1 FAIL gle=206\n"), "", "",
       {"IO.t1 FAIL gle=206: the path of the current directory is too long (300 bytes) for the volume reads, which "
        "take at most 259 bytes; run from a directory with a shorter path"}},
      {"a worker thread under a limit", [](FakeHostPlatform& p) { p.threadLimits = "the control group allows 3 tasks"; },
       "memspeed", std::string(kMem) + "MEM.Para64.4B FAIL worker thread not started\n", "", "",
       {"MEM.Para64.4B FAIL worker thread not started: the second thread of the parallel run could not be started, "
        "so that run has no figures: the control group allows 3 tasks; raise it"}},
      {"a worker thread, no limit", Same, "memspeed",
       std::string(kMem) + "MEM.ParaSep64.4A FAIL worker thread not started\n", "", "",
       {"MEM.ParaSep64.4A FAIL worker thread not started: the second thread of the parallel run could not be "
        "started, so that run has no figures"}},
      {"no read buffer", Same, "speed",
       Speed("IO.RandomShortSmallWait failed gle=8\n" + std::string(kIoRest)), "", "",
       {"IO.RandomShortSmallWait failed gle=8: the test's read buffer could not be allocated: the system had not "
        "enough free memory"}},
      {"files that cannot be created", [](FakeHostPlatform& p) { p.notWritable["."] = kNotWritable; }, "speed",
       kCpu + File(0, 0, 0) + kMem + kIoFull, "", "",
       {"FILE.t1, FILE.t2, FILE.t3: 0 files: no file could be created, as the current directory " +
        std::string(kNotWritable) + "; run from a writable directory"}},
      {"no file past the cache", Same, "speed", kCpu + File(5000, 5000, 0) + kMem + kIoFull, "", "",
       {"FILE.t3: 0 files: the file system of the current directory refuses files opened past its cache (O_DIRECT); "
        "run from a directory on a disk"}},
      {"no buffered file in a writable directory", Same, "speed", kCpu + File(0, 5000, 900) + kMem + kIoFull, "", "",
       {"FILE.t1: 0 files: no file could be created in the current directory"}},
      {"failed reads", Same, "speed",
       Speed("IO.RandomShortSmallWait 16 (0.03mS) (124999 kB/sec) (Error 7)\n" + std::string(kIoRest)),
       "", "",
       {"IO.RandomShortSmallWait: 7 of 500 reads failed or came up short: the volume is smaller than the region "
        "read, or its device reports read errors"}},
      {"a benchmark without a line", [](FakeHostPlatform& p) { p.memoryLimits = "the address-space limit (ulimit -v) is 9 kB"; },
       "speed", kCpu + File() + kIoFull, "", "",
       {"MEM: no line: the memory passes failed before its first line; the address-space limit (ulimit -v) is 9 kB"}},
      {"a small volume", [](FakeHostPlatform& p) { p.volumeGiB = 1; }, "speed", Speed(kIoSmall), "", "",
       {"IO.RandomLongSmallWait, IO.SeqBigQueue: missing: the volume that holds the current directory is smaller "
        "than 12 GiB (it holds 1.0 GiB); these tests read far regions of a larger volume"}},
      {"a small volume of unknown size", [](FakeHostPlatform& p) { p.volumeGiB = -1; }, "speed", Speed(kIoSmall), "",
       "",
       {"IO.RandomLongSmallWait, IO.SeqBigQueue: missing: the volume that holds the current directory is smaller "
        "than 12 GiB; these tests read far regions of a larger volume"}},
      {"a run cut short", Same, "speed", "", "r.txt", kCpu + std::string("FILE.t1 40"),
       {"the run was cut short: its last line is unfinished"}},
      {"an -o file that could not be opened", [](FakeHostPlatform& p) { p.whyNotOpened = "it is a directory"; },
       "memspeed", kMem, "d", "",
       {"-o d: the file could not be opened for writing (it is a directory), so the result lines went to standard "
        "output"}},
      {"an -o file that is gone", Same, "memspeed", "", "gone.txt", "", {}},
      {"vomode has no hints", Same, "vomode", "mask", "", "", {}},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole list, so an extra hint, a missing one or another order fails as well as a
    // wrong word.
    EXPECT_EQ(Hints(c), c.hints);
  }
}

// On Windows: the drive of the current directory, the prompt's elevation,
// the system's error texts; the rules are the same.
TEST(HostHints, WindowsCausesAndTheirWords) {
  // Wraps a row's own change in the Windows settings that the rows share, so that the table still
  // holds plain functions on a platform.
  const auto windows = [](std::function<void(FakeHostPlatform&)> more) {
    // `more` is captured by copy because the returned function is called after this parameter is
    // gone.
    return [more](FakeHostPlatform& p) {
      p.system = HostSystem::kWindows;
      p.currentDirectory = "C:\\Users\\ann\\runs";
      // With the escapes undone this is \\.\C:, the form in which the hints print the volume.
      p.volume = "\\\\.\\C:";
      // Runs last so that a row can override the shared settings, as the UNC row does when it
      // empties the volume.
      more(p);
    };
  };
  // One row's lambda captures this by reference, so it has to outlive the table; both last until
  // the end of the test.
  const char kFolderNotWritable[] = "is not writable by this user (error 5: Access is denied)";
  const HintCase cases[] = {
      {"a run that went well", windows(Same), "speed", Speed(), "", "", {}},
      {"volume refused to a prompt that is not elevated", windows(Same), "speed", Speed("IO.t1 FAIL gle=5\n"), "",
       "",
       {"IO.t1 FAIL gle=5: access to \\\\.\\C:, the volume that holds the current directory, was denied: raw "
        "volume reads need an elevated prompt; run it from a prompt opened with \"Run as administrator\""}},
      {"volume refused to an elevated prompt", windows([](FakeHostPlatform& p) { p.privileged = true; }), "speed",
       Speed("IO.t1 FAIL gle=5\n"), "", "",
       {"IO.t1 FAIL gle=5: \\\\.\\C:, the volume that holds the current directory, could not be opened even from "
        "an elevated prompt: this system (a security product, a virtual drive) does not let it be read raw; run "
        "from a directory on a local disk"}},
      {"a UNC current directory", windows([](FakeHostPlatform& p) {
         p.currentDirectory = "\\\\server\\share\\runs";
         p.volume = "";
         // Printed as it stands inside "(it is on ...)", so it needs its article.
         p.devicelessKind = "a network share";
       }),
       "speed", Speed("IO.t1 FAIL gle=123\n"), "", "",
       {"IO.t1 FAIL gle=123: no local drive holds the current directory (it is on a network share), so there is "
        "no volume to read raw; run from a directory on a local drive"}},
      {"a mapped network drive", windows([](FakeHostPlatform& p) {
         // Unlike the UNC row, this one has a volume name and the code for a refused access. The
         // kind of drive must win over both, since an elevated prompt would not make a network
         // drive readable as a local volume.
         p.volume = "\\\\.\\N:";
         p.devicelessKind = "a network drive";
       }),
       "speed", Speed("IO.t1 FAIL gle=5\n"), "", "",
       {"IO.t1 FAIL gle=5: no local drive holds the current directory (it is on a network drive), so there is no "
        "volume to read raw; run from a directory on a local drive"}},
      {"a path too long", windows([](FakeHostPlatform& p) { p.currentDirectory = "C:\\" + std::string(297, 'd'); }),
       "speed", Speed("IO.t1 FAIL gle=206\n"), "", "",
       {"IO.t1 FAIL gle=206: the path of the current directory is too long (300 bytes) for the volume reads, which "
        "take at most 259 bytes; run from a directory with a shorter path"}},
      {"no memory", windows(Same), "memspeed", "ERROR. Unable to allocate memory", "", "",
       {"ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be allocated: the "
        "system had not enough free memory, or this 32-bit process no free range of its address space that large; "
        "close other programs and run it again"}},
      {"no memory under a job's limit",
       windows([](FakeHostPlatform& p) { p.memoryLimits = "the job of this process allows it 64 MiB"; }), "memspeed",
       "", "m.txt", "ERROR. Unable to allocate memory",
       {"ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be allocated: the job "
        "of this process allows it 64 MiB; raise it or run with more memory"}},
      {"a worker thread not started", windows(Same), "memspeed",
       std::string(kMem) + "MEM.Para64.4B FAIL worker thread not started\n", "", "",
       {"MEM.Para64.4B FAIL worker thread not started: the second thread of the parallel run could not be started, "
        "so that run has no figures"}},
      {"a folder that cannot be written", windows([&](FakeHostPlatform& p) { p.notWritable["."] = kFolderNotWritable; }),
       "speed", kCpu + File(0, 0, 0) + kMem + kIoFull, "", "",
       {"FILE.t1, FILE.t2, FILE.t3: 0 files: no file could be created, as the current directory " +
        std::string(kFolderNotWritable) + "; run from a writable directory"}},
      {"no file past the cache", windows(Same), "speed", kCpu + File(5000, 5000, 0) + kMem + kIoFull, "", "",
       {"FILE.t3: 0 files: the file system of the current directory refuses files opened past its cache "
        "(FILE_FLAG_NO_BUFFERING); run from a directory on a local disk"}},
      {"a small volume", windows([](FakeHostPlatform& p) { p.volumeGiB = 1; }), "speed", Speed(kIoSmall), "", "",
       {"IO.RandomLongSmallWait, IO.SeqBigQueue: missing: the volume that holds the current directory is smaller "
        "than 12 GiB (it holds 1.0 GiB); these tests read far regions of a larger volume"}},
      {"an -o file in a folder that does not exist",
       windows([](FakeHostPlatform& p) { p.whyNotOpened = "its folder nodir does not exist"; }),
       "speed", Speed(), "nodir\\r.txt", "",
       {"-o nodir\\r.txt: the file could not be opened for writing (its folder nodir does not exist), so the "
        "result lines went to standard output"}},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hints(c), c.hints);
  }
  // Marnoscope.txt in the way, as on Linux.
  HintCase report{"", windows([](FakeHostPlatform& p) { p.reportFile = ReportFileState::kDirectory; }), "cpuid",
                  "", "", "", {}};
  // The run left no output at all, yet the sole hint is about the report file: a cpuid run is
  // judged by the state of Marnoscope.txt, not by missing result lines.
  EXPECT_EQ(Hints(report), (std::vector<std::string>{"Marnoscope.txt was not written: a directory of that name is "
                                                      "in the way; remove or rename it"}));
}

TEST(HostHints, TheReportFileInEachState) {
  const struct {
    ReportFileState state;
    // Changes beyond the state itself, applied after it. They decide the wording: kMissing alone
    // says that the file could not be created, while kMissing in a directory that cannot be
    // written names the directory and adds advice.
    std::function<void(FakeHostPlatform&)> system;
    std::vector<std::string> hints;
  } cases[] = {
      {ReportFileState::kWritten, Same, {}},
      {ReportFileState::kMissing, Same, {"Marnoscope.txt was not written: it could not be created"}},
      {ReportFileState::kMissing, [](FakeHostPlatform& p) { p.notWritable["."] = kNotWritable; },
       {"Marnoscope.txt was not written: the current directory " + std::string(kNotWritable) +
        "; run from a writable directory"}},
      {ReportFileState::kDirectory, Same,
       {"Marnoscope.txt was not written: a directory of that name is in the way; remove or rename it"}},
      {ReportFileState::kLink, Same,
       {"Marnoscope.txt was not written: a link of that name is in the way, and links are never followed; remove "
        "it"}},
      {ReportFileState::kNotAFile, Same,
       {"Marnoscope.txt was not written: something other than a file has that name; remove or rename it"}},
      {ReportFileState::kNotReplaced,
       [](FakeHostPlatform& p) {
         // Goes into the hint in parentheses after "the file of that name". The hint needs both
         // settings: the owner tells whose file is in the way, and the directory's state tells why
         // it could not be replaced.
         p.reportOwner = "owner uid 0";
         p.notWritable["."] = kNotWritable;
       },
       {"Marnoscope.txt was not written: the file of that name (owner uid 0) could not be replaced, as the current "
        "directory " + std::string(kNotWritable)}},
  };
  for (const auto& c : cases) {
    // The empty command has to behave like the two named ones, so the report file is looked at for
    // all three.
    for (const char* command : {"cpuid", "timetest1", ""}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(int(c.state)));
      // Sets the state first and then lets the case add to it. Capturing by reference is fine
      // because `run` is used up within this iteration, while `c` is still alive.
      HintCase run{"", [&](FakeHostPlatform& p) {
                     p.reportFile = c.state;
                     c.system(p);
                   },
                   command, "", "", "", c.hints};
      EXPECT_EQ(Hints(run), c.hints);
    }
  }
}

// A set of runs: each run is read by itself (one run's lines do not make
// another's look cut short or doubled), and a hint that several give comes
// once, after the last.
TEST(HostHints, ASetOfRunsGivesEachHintOnce) {
  // Built by hand because Hints gives its run no starts, and this test depends on them.
  FakeHostPlatform platform;
  // Holds for all four runs, but the complete one in the middle must stay silent: a small volume
  // alone is no cause for a hint unless the far-region lines are missing.
  platform.volumeGiB = 1;
  const std::string small = Speed(kIoSmall), whole = Speed(), refused = Speed("IO.t1 FAIL gle=5\n");
  FinishedRun run;
  run.command = "speed";
  run.resultFile = "r.txt";
  // The runs lie end to end in one -o file with nothing between them, so the text itself does not
  // mark where a new run begins.
  platform.files["r.txt"] = small + whole + small + refused;
  // Byte offsets of the four runs, in ascending order from 0. If `small` were 300 bytes and
  // `whole` 400, they would be 0, 300, 700 and 1000. Changing the order of the texts above means
  // working these out again.
  run.runStarts = {0, small.size(), small.size() + whole.size(), 2 * small.size() + whole.size()};
  std::vector<std::string> hints = HintsAfter(run, platform);
  // Four runs make two hints: the two small runs share one, the whole run gives none and the
  // refused run gives its own. This has to be an ASSERT, as the lines below index the list.
  ASSERT_EQ(hints.size(), 2u) << ::testing::PrintToString(hints);
  // Only the beginnings are compared here, since the full wording is checked in the tables. The
  // order follows the runs: the small volume shows up before the refused access of the last run.
  EXPECT_EQ(hints[0].rfind("marnoscope: IO.RandomLongSmallWait, IO.SeqBigQueue: missing:", 0), 0u) << hints[0];
  EXPECT_EQ(hints[1].rfind("marnoscope: IO.t1 FAIL gle=5: access to /dev/sda1", 0), 0u) << hints[1];
}
