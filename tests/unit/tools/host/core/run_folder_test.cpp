// The folder of one machine's runs against a fake system: what the folder
// holds decides the next run's name, a name taken meanwhile is left alone,
// a held lock refuses the set with the holder named, and the lines that
// quote the folder's contents are escaped.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/core/arguments.h"
#include "host/core/run_folder.h"

namespace {

using marnoscope::results::Machine;

// A folder in memory: its files by name, and what the system was asked.
struct FakeFolder {
  // Keys carry no folder prefix. The map is sorted, so the listing comes out in name order, and
  // whole folders can be compared with one equality.
  std::map<std::string, std::string> files;  // name in the folder -> bytes
  std::set<std::string> hidden;              // taken names that the listing does not show yet
  // What the fake's lock call returns. The default lets a test that is not about locking get past
  // it.
  SetLock lockAnswer = SetLock::kTaken;
  // Three lines: the command, its start and the process id. Handed out only when the lock is not
  // taken.
  std::string holder = "memspeed -o d/ --runs 3\n2027-01-02 03:04:05 UTC\n4242\n";
  bool locked = false, unlocked = false;
  std::string lockWritten;

  // Drops everything through the first slash, so "d/machine.json" gives "machine.json". Without a
  // slash, find returns npos, npos + 1 wraps to 0 and the whole path is kept.
  static std::string Name(const std::string& path) { return path.substr(path.find('/') + 1); }

  // Most of the calls capture this object, so it must outlive the system returned. Systems from
  // several calls share the same files and flags.
  RunFolderSystem System() {
    RunFolderSystem s;
    s.facts = [](bool) {
      Machine m;
      m.hostName = "here";
      return m;
    };
    s.writeWhole = [this](const std::string& path, const std::string& text, std::string*) {
      files[Name(path)] = text;
      return true;
    };
    // The folder is expected as "d" although the sets are given "d/": the trailing slash must be
    // gone by this call. Names in hidden are left out.
    s.list = [this](const std::string& folder, std::vector<std::string>* names) {
      EXPECT_EQ(folder, "d");
      for (const auto& [name, bytes] : files) names->push_back(name);
      return true;
    };
    s.make = [](const std::string&, std::string*) { return true; };
    // Hands back up to one byte more than the limit, so that a caller can tell a file over the
    // limit from one that just fills it.
    s.read = [this](const std::string& path, size_t limit, std::string* text) {
      auto found = files.find(Name(path));
      if (found == files.end()) return false;
      *text = found->second.substr(0, limit + 1);
      return true;
    };
    // A fixed time makes the names predictable: it appears in run files, in added machine records
    // and, written out as 2027-01-03 05:06:07 UTC, in the lock's text.
    s.stamp = [] { return std::string("20270103-050607"); };
    s.processId = [] { return 77L; };
    s.lock = [this](const std::string& path, const std::string& holderText, std::string* text) {
      EXPECT_EQ(path, "d/marnoscope.lock");
      if (lockAnswer != SetLock::kTaken) *text = holder;  // the holder, or why not
      if (lockAnswer != SetLock::kTaken) return lockAnswer;
      locked = true;
      lockWritten = holderText;
      // The lock is a file of the folder like the others, so the listing and the comparisons of
      // the whole folder see it until unlock erases it.
      files["marnoscope.lock"] = holderText;
      return SetLock::kTaken;
    };
    s.unlock = [this] {
      unlocked = true;
      files.erase("marnoscope.lock");
    };
    // Refuses hidden names too: a name missing from the listing is found taken only here, when the
    // file is to be made.
    s.create = [this](const std::string& path, std::string*) {
      const std::string name = Name(path);
      if (files.count(name) || hidden.count(name)) return NewFile::kTaken;
      files[name] = "";
      return NewFile::kMade;
    };
    return s;
  }
};

// The text holds no --runs; the count goes in options.runs alone. The "--runs 2" expected in the
// lock's text therefore has to be added by the code under test.
HostRun Set(const std::string& command, int runs, const std::string& folder) {
  HostRun host;
  host.options.text = command + " -o " + folder;
  host.options.runs = runs;
  host.line.command = command;
  host.resultFile = folder;
  return host;
}

// Only the host name is set, which is enough to tell this machine ("here", as the fake's facts
// say) from another.
std::string RecordOf(const std::string& hostName) {
  Machine m;
  m.hostName = hostName;
  return nlohmann::ordered_json(m).dump();
}

// PrepareRunFolder's status, and what it wrote on standard error.
int Prepare(const HostRun& host, FakeFolder& fake, RunFolder* folder, std::string* said) {
  testing::internal::CaptureStderr();
  // A status of -1 means the set may go on; the refusals tested below give 1 or 2.
  int status = PrepareRunFolder(host, fake.System(), folder);
  *said = testing::internal::GetCapturedStderr();
  return status;
}

}  // namespace

// Number 1 is in the listing and number 2 turns up only when the file is created, so the two runs
// get 3 and 4.
TEST(RunFolder, EachRunTakesTheNextFreeNumberAndLeavesATakenNameAlone) {
  FakeFolder fake;
  fake.files["machine.json"] = RecordOf("here");
  // A set begun in this second before, and a file planted after the
  // listing under the next name: both stay as they are.
  fake.files["memspeed-20270103-050607-1.txt"] = "earlier";
  fake.hidden.insert("memspeed-20270103-050607-2.txt");
  RunFolder folder;
  std::string said;
  ASSERT_EQ(Prepare(Set("memspeed", 2, "d/"), fake, &folder, &said), -1) << said;
  EXPECT_TRUE(folder.active);
  EXPECT_TRUE(fake.locked);
  EXPECT_EQ(fake.lockWritten, "memspeed -o d/ --runs 2\n2027-01-03 05:06:07 UTC\n77\n");
  // A second system over the same fake: it sees the files and the lock that the preparation left.
  const RunFolderSystem system = fake.System();
  // Each call makes one file and appends its path to folder.files.
  ASSERT_EQ(CreateRunFile(system, &folder), -1);
  ASSERT_EQ(CreateRunFile(system, &folder), -1);
  EXPECT_EQ(folder.files, (std::vector<std::string>{"d/memspeed-20270103-050607-3.txt",
                                                     "d/memspeed-20270103-050607-4.txt"}));
  // Runs count from 1, so this is files[0]. The run's own file stands in place of the folder, and
  // --runs is gone.
  EXPECT_EQ(folder.RunText(1), "memspeed -o d/memspeed-20270103-050607-3.txt");
  EXPECT_EQ(fake.files["memspeed-20270103-050607-1.txt"], "earlier");
  // Looked up with count, since indexing would insert the very name whose absence is checked.
  EXPECT_EQ(fake.files.count("memspeed-20270103-050607-2.txt"), 0u);
}

TEST(RunFolder, AChangedMachineAddsItsRecordAsANewStateAndLeavesTheEarlierOnes) {
  // Indented by two with a line end, because the comparison below is byte for byte with what the
  // set writes.
  auto record = [](const char* kernel) {
    Machine m;
    m.hostName = "here";
    m.kernel = kernel;
    return nlohmann::ordered_json(m).dump(2) + "\n";
  };
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    std::string added;  // the state this set adds, "" for none
  } cases[] = {
      {"a new folder", {}, ""},
      {"the same state", {{"machine.json", record("Linux 6.1.0-21-amd64")}}, ""},
      {"a new kernel", {{"machine.json", record("Linux 6.1.0-18-amd64")}}, "machine-20270103-050607.json"},
      // Back to the first state after another: a state of its own again.
      {"back to the first kernel",
       {{"machine.json", record("Linux 6.1.0-21-amd64")}, {"machine-20261201-000000.json", record("Linux 6.1.0-18-amd64")}},
       "machine-20270103-050607.json"},
      {"the latest state still",
       {{"machine.json", record("Linux 6.1.0-18-amd64")}, {"machine-20261201-000000.json", record("Linux 6.1.0-21-amd64")}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFolder fake;
    fake.files = c.files;
    RunFolderSystem system = fake.System();
    // Only the facts are replaced, to report a kernel; the other calls still work on the fake.
    system.facts = [](bool) {
      Machine m;
      m.hostName = "here";
      m.kernel = "Linux 6.1.0-21-amd64";
      return m;
    };
    RunFolder folder;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PrepareRunFolder(Set("speed", 1, "d/"), system, &folder), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::map<std::string, std::string> expected = c.files;
    // The first record of a folder is plain machine.json; only later states carry a time in their
    // name, which is why this case adds none.
    if (c.files.empty()) expected["machine.json"] = record("Linux 6.1.0-21-amd64");
    if (!c.added.empty()) expected[c.added] = record("Linux 6.1.0-21-amd64");
    // The lock's text is taken from the fake itself, so it is not checked here; the test above
    // does that.
    expected["marnoscope.lock"] = fake.files["marnoscope.lock"];
    EXPECT_EQ(fake.files, expected);
  }
}

TEST(RunFolder, ARefusedSetSaysWhyInOneLineAndLetsGoOfTheLock) {
  // The host name alone is 1 MiB, so the JSON around it puts the record over the limit.
  const std::string big = "{\"schema\": \"marnoscope-machine/1\", \"host_name\": \"" + std::string(1 << 20, 'x') + "\"}";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    SetLock lock;
    // What the lock call hands back: the holder's lines for kHeld, the reason for kFailed.
    std::string holder;
    // 2 when the holder or the folder's contents refuse the set, 1 when the lock itself fails.
    int status;
    std::string says;
  } cases[] = {
      {"held", {}, SetLock::kHeld, "memspeed -o d/ --runs 3\n2027-01-02 03:04:05 UTC\n4242\n", 2,
       "marnoscope: -o d/: another set is running into this folder (memspeed -o d/ --runs 3, started 2027-01-02 "
       "03:04:05 UTC, process 4242): one set at a time\n"},
      {"held by a set still writing its lines", {}, SetLock::kHeld, "memspeed -o d/\n2027", 2,
       "marnoscope: -o d/: another set is running into this folder (a set that has not yet said what it is): one set "
       "at a time\n"},
      {"held by a set whose command holds control bytes", {}, SetLock::kHeld, "speed \x1b[2J\n2027\n1\n", 2,
       "marnoscope: -o d/: another set is running into this folder (speed \\x1b[2J, started 2027, process 1): one "
       "set at a time\n"},
      {"lock failed", {}, SetLock::kFailed, "a link, which the lock is never taken through", 1,
       "marnoscope: d/marnoscope.lock: a link, which the lock is never taken through\n"},
      {"a record too large", {{"machine.json", big}}, SetLock::kTaken, "", 2,
       "marnoscope: d/machine.json: larger than 1 MiB, which no machine record is\n"},
      {"another file", {{"notes\x07\xff.txt", ""}}, SetLock::kTaken, "", 2,
       "marnoscope: -o d/: the folder holds notes\\x07\\xff.txt, which is neither a machine record nor a run file: give "
       "each machine a folder of its own\n"},
      {"another machine", {{"machine.json", RecordOf("elsewhere")}}, SetLock::kTaken, "", 2,
       "marnoscope: d/machine.json is the record of another machine (elsewhere): give each machine a folder of its "
       "own\n"},
      // The latest state decides, not the first.
      {"another machine in the latest state",
       {{"machine.json", RecordOf("here")},
        {"machine-20260101-000000.json", RecordOf("here")},
        {"machine-20261201-000000.json", RecordOf("elsewhere")}},
       SetLock::kTaken, "", 2,
       "marnoscope: d/machine-20261201-000000.json is the record of another machine (elsewhere): give each machine a "
       "folder of its own\n"},
      {"a later state without the first", {{"machine-20261201-000000.json", RecordOf("here")}}, SetLock::kTaken, "", 2,
       "marnoscope: -o d/: the folder holds machine-20261201-000000.json but no machine.json: it is no folder of runs "
       "that a set made\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFolder fake;
    fake.files = c.files;
    fake.lockAnswer = c.lock;
    fake.holder = c.holder;
    RunFolder folder;
    std::string said;
    EXPECT_EQ(Prepare(Set("memspeed", 1, "d/"), fake, &folder, &said), c.status);
    EXPECT_EQ(said, c.says);
    EXPECT_FALSE(folder.active);
    // A lock taken is let go of; the folder holds what it held.
    EXPECT_EQ(fake.locked, fake.unlocked);
    // Also shows that the lock file is gone and that no machine record was written before the
    // refusal.
    EXPECT_EQ(fake.files, c.files);
  }
}
