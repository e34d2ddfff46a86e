// Root running Marnoscope in a directory that everyone may write to (mode
// 1777, like /tmp), while an unprivileged user (uid 65534) plants links
// under the names that Marnoscope creates there: the file benchmark's
// scratch file and "Marnoscope.txt". The kernel's own protection of such
// directories is switched off for the test (fs.protected_symlinks=0, as in
// many containers, and fs.protected_hardlinks=0), so only the probe itself
// stands between the links and the files they lead to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

namespace {

const uid_t kAttacker = 65534;

// Writes `value` into a sysctl file and puts the old value back at the end.
// Where it cannot, why() says what failed.
class SysctlOverride {
 public:
  SysctlOverride(const std::string& path, const std::string& value) : path_(path) {
    FILE* f = fopen(path.c_str(), "r");
    char old[32] = {0};
    if (!f) {
      why_ = path + " cannot be read: " + strerror(errno);
      return;
    }
    bool read = fgets(old, sizeof old, f) != nullptr;
    fclose(f);
    if (!read) {
      why_ = path + " is empty";
      return;
    }
    old_ = old;
    f = fopen(path.c_str(), "w");
    if (!f) {
      why_ = path + " cannot be written: " + strerror(errno);
      return;
    }
    errno = 0;
    bool written = fputs(value.c_str(), f) >= 0;
    if (fclose(f) != 0 || !written) {
      why_ = path + " did not take " + value + ": " + strerror(errno);
      return;
    }
    std::string now = ReadWholeFile(path);
    set_ = now == value + "\n";
    if (!set_) why_ = path + " reads " + now + " after " + value + " was written";
  }
  ~SysctlOverride() {
    if (old_.empty()) return;
    FILE* f = fopen(path_.c_str(), "w");
    if (!f) return;
    fputs(old_.c_str(), f);
    fclose(f);
  }
  bool set() const { return set_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_, old_, why_;
  bool set_ = false;
};

struct FileState {
  bool exists = false;
  bool regular = false;
  uid_t owner = 0;
  nlink_t links = 0;
  ino_t inode = 0;
};

FileState StateOf(const std::string& path) {
  struct stat st;
  FileState state;
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.regular = S_ISREG(st.st_mode);
  state.owner = st.st_uid;
  state.links = st.st_nlink;
  state.inode = st.st_ino;
  return state;
}

// A process started with fork and exec; standard output and error go to
// files. With `release`, it waits for one byte on that pipe before exec.
struct Child {
  pid_t pid = -1;
  int release = -1;
};

Child Start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
            const std::string& err, bool waitForRelease) {
  int fds[2] = {-1, -1};
  if (waitForRelease && pipe(fds) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (waitForRelease) {
      close(fds[1]);
      char byte;
      if (read(fds[0], &byte, 1) != 1) _exit(126);
      close(fds[0]);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (waitForRelease) {
    close(fds[0]);
    child.release = fds[1];
  }
  return child;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class PlantedLinksTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root: the attack is on a program that runs as root");
    MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v setpriv").exitCode == 0, "needs setpriv (util-linux)");
    symlinks_.reset(new SysctlOverride("/proc/sys/fs/protected_symlinks", "0"));
    hardlinks_.reset(new SysctlOverride("/proc/sys/fs/protected_hardlinks", "0"));
    // Read-only where /proc/sys is mounted so (many containers).
    for (const SysctlOverride* setting : {symlinks_.get(), hardlinks_.get()})
      MARNOSCOPE_SKIP_WITHOUT(setting->set(), "needs fs.protected_symlinks and fs.protected_hardlinks set to 0: "
                                                  << setting->why());
    // The temporary directory holds: victims/ (root's, that the attacker
    // may read but not write), shared/ (mode 1777, where Marnoscope runs)
    // and the attacker's program.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("victims", 0755), 0);
    ASSERT_EQ(mkdir("shared", 0777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    for (const char* name : {"scratch", "scratch2", "report", "report2"}) {
      std::string path = std::string("victims/") + name;
      ASSERT_EQ(RunShell("echo 'precious " + std::string(name) + "' > " + path + " && chmod 644 " + path)
                    .exitCode,
                0);
    }
    victimSums_ = Checksums();
    ASSERT_NE(victimSums_, "");
    CommandResult copy = RunShell("cp " + ShellQuote(MARNOSCOPE_PLANT_LINKS) + " . && chmod 755 plant_links");
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
  }

  void TearDown() override {
    StopAttacker();
    TempDirTest::TearDown();
    hardlinks_.reset();
    symlinks_.reset();
  }

  std::string Checksums() { return RunShell("cd victims && sha256sum * && stat -c '%n %s %a %y' *").out; }

  // Runs a shell command as the attacker, in shared/.
  CommandResult AsAttacker(const std::string& command) {
    return RunShell("cd shared && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                    ShellQuote(command));
  }

  // Starts the attacker on `plants` (KIND:TARGET:NAME, TARGET relative to
  // shared/) and waits until it has put `first` in place.
  void StartAttacker(const std::vector<std::string>& plants, const std::string& first) {
    std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     dir_ + "/plant_links"};
    argv.insert(argv.end(), plants.begin(), plants.end());
    attacker_ = Start(argv, dir_ + "/shared", dir_ + "/planted.txt", dir_ + "/attacker-err.txt", false);
    ASSERT_GT(attacker_.pid, 0);
    for (int i = 0; i < 5000 && !StateOf("shared/" + first).exists; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(StateOf("shared/" + first).exists) << "the attacker planted nothing";
  }

  // Stops the attacker; its report, one line "KIND NAME N" per plant.
  std::string StopAttacker() {
    if (attacker_.pid <= 0) return "";
    kill(attacker_.pid, SIGTERM);
    Wait(attacker_.pid);
    attacker_.pid = -1;
    return ReadWholeFile(dir_ + "/planted.txt");
  }

  // How often the attacker's report says it planted `name` as `kind`.
  static long Planted(const std::string& report, const std::string& kind, const std::string& name) {
    for (const std::string& line : SplitLines(report))
      if (line.rfind(kind + " " + name + " ", 0) == 0) return atol(line.c_str() + kind.size() + name.size() + 2);
    return -1;
  }

  // Every entry in shared/ that the attacker did not make: neither its
  // own nor a hard link to a victim.
  std::vector<std::string> EntriesNotTheAttackers() {
    std::vector<ino_t> victims;
    for (const std::string& name : SplitLines(RunShell("ls -A victims").out))
      victims.push_back(StateOf("victims/" + name).inode);
    std::vector<std::string> names;
    for (const std::string& name : SplitLines(RunShell("ls -A shared").out)) {
      FileState state = StateOf("shared/" + name);
      bool victim = false;
      for (ino_t inode : victims) victim = victim || inode == state.inode;
      if (state.owner != kAttacker && !victim) names.push_back(name);
    }
    return names;
  }

  std::unique_ptr<SysctlOverride> symlinks_, hardlinks_;
  std::string victimSums_;
  Child attacker_;
};

}  // namespace

TEST_F(PlantedLinksTest, ScratchFileLinksPlantedDuringTheSpeedSuiteAreNeverFollowed) {
  // The suite waits until the attacker, who knows its process id, has
  // planted the scratch name, then runs while the attacker plants it again
  // after every removal: as a symbolic link and as a hard link.
  Child suite = Start({MARNOSCOPE_HOST, "speed", "--quiet"}, dir_ + "/shared", dir_ + "/out.txt", dir_ + "/err.txt", true);
  ASSERT_GT(suite.pid, 0);
  std::string scratch = "Marnoscope_" + std::to_string(suite.pid) + ".delete";
  StartAttacker({"symlink:../victims/scratch:" + scratch, "hardlink:../victims/scratch2:" + scratch}, scratch);
  ASSERT_EQ(write(suite.release, "x", 1), 1);
  close(suite.release);
  EXPECT_EQ(Wait(suite.pid), 0);
  std::string planted = StopAttacker();

  EXPECT_EQ(Checksums(), victimSums_) << "a victim file changed";
  // The race was on: the suite removed the planted name and it came back.
  EXPECT_GT(Planted(planted, "symlink", scratch) + Planted(planted, "hardlink", scratch), 1) << planted;
  // The suite's lines in their order; the volume lines depend on the disk
  // under the temporary directory, so only their names are checked.
  std::string out = ReadWholeFile("out.txt");
  std::vector<std::string> lines = SplitLines(out);
  std::vector<std::string> expected = Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true)});
  ASSERT_GT(lines.size(), expected.size()) << out;
  std::string head;
  for (size_t i = 0; i < expected.size(); ++i) head += lines[i] + "\n";
  EXPECT_EQ(LinesMismatch(head, expected), "") << out;
  for (size_t i = expected.size(); i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("IO.", 0), 0u) << lines[i];
  EXPECT_EQ(ReadWholeFile("err.txt"), "");
  // Nothing of root's left behind; only the attacker's own entries.
  EXPECT_EQ(EntriesNotTheAttackers(), std::vector<std::string>{});
}

TEST_F(PlantedLinksTest, ReportFileLinksPlantedDuringCpuidAndTimetest1AreNeverFollowed) {
  StartAttacker({"symlink:../victims/report:Marnoscope.txt", "hardlink:../victims/report2:Marnoscope.txt",
                 "dir::Marnoscope.txt"},
                "Marnoscope.txt");
  const struct {
    const char* command;
    const char* start;  // the report's first bytes
    const char* error;  // the start of the one ERROR line
  } kCommands[] = {
      {"cpuid", "MaxMask=", "ERROR.  Cannot create Marnoscope.txt: "},
      {"timetest1", "Pass #1, ", "ERROR. Unable to open Marnoscope.txt: "},
  };
  int written = 0, refused = 0;
  for (int round = 0; round < 40; ++round) {
    for (const auto& c : kCommands) {
      // Each run meets a freshly planted entry: the report of the run
      // before is taken away, and the attacker's next plant awaited.
      unlink("shared/Marnoscope.txt");
      bool plantedAgain = false;
      for (int i = 0; i < 5000 && !plantedAgain; ++i) {
        plantedAgain = StateOf("shared/Marnoscope.txt").exists;
        if (!plantedAgain) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_TRUE(plantedAgain) << "the attacker planted nothing";
      CommandResult r = RunShell("cd shared && " + ShellQuote(MARNOSCOPE_HOST) + " --quiet " + c.command);
      ASSERT_EQ(r.exitCode, 0) << c.command << "\n" << r.err;
      if (r.err.empty()) {
        // It wrote its report into a file of its own, which the attacker
        // cannot take away in this directory.
        FileState state = StateOf("shared/Marnoscope.txt");
        EXPECT_TRUE(state.regular && state.owner == 0 && state.links == 1) << c.command;
        EXPECT_EQ(ReadWholeFile("shared/Marnoscope.txt").rfind(c.start, 0), 0u) << c.command;
        ++written;
      } else {
        // The name could not be had: one ERROR line, nothing written.
        EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        ++refused;
      }
    }
  }
  std::string planted = StopAttacker();
  EXPECT_EQ(Checksums(), victimSums_) << "a victim file changed";
  // An attacker this quick mostly gets its link in between the removal of
  // the old entry and the creation of the new file: the report is then
  // refused, never written through the link.
  RecordProperty("written", written);
  RecordProperty("refused", refused);
  printf("reports written %d, refused %d; attacker: %s", written, refused, planted.c_str());
}

// One entry planted (or left) under "Marnoscope.txt" before each run.
TEST_F(PlantedLinksTest, EntriesUnderTheReportNameAreReplacedOrRefused) {
  const struct {
    const char* what;
    const char* plant;  // run by the attacker in shared/, or by root when `byRoot`
    bool byRoot;
    bool refused;
  } kCases[] = {
      {"a link to a file the attacker cannot write", "ln -s ../victims/report Marnoscope.txt", false, false},
      {"a hard link to it", "ln ../victims/report2 Marnoscope.txt", false, false},
      {"a dangling link", "ln -s ../victims/new Marnoscope.txt", false, false},
      {"a hard link to the attacker's own file", "echo mine > own && ln own Marnoscope.txt", false, false},
      {"a leftover report of root's", "echo old report > Marnoscope.txt", true, false},
      {"a directory", "mkdir Marnoscope.txt", false, true},
  };
  for (const char* command : {"cpuid", "timetest1"}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(command) + ", " + c.what);
      RunShell("rm -rf shared/Marnoscope.txt shared/own");
      CommandResult plant = c.byRoot ? RunShell(std::string("cd shared && ") + c.plant) : AsAttacker(c.plant);
      ASSERT_EQ(plant.exitCode, 0) << plant.err;
      CommandResult r = RunShell("cd shared && " + ShellQuote(MARNOSCOPE_HOST) + " --quiet " + command);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      FileState state = StateOf("shared/Marnoscope.txt");
      if (c.refused) {
        EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("Marnoscope.txt: Is a directory\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("ERROR.", 0), 0u) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(state.regular && state.owner == 0 && state.links == 1);
        EXPECT_NE(ReadWholeFile("shared/Marnoscope.txt").substr(0, 4), "old ");
      }
      EXPECT_EQ(Checksums(), victimSums_) << "a victim file changed";
      EXPECT_FALSE(FileExists("victims/new"));
      if (FileExists("shared/own")) {
        EXPECT_EQ(ReadWholeFile("shared/own"), "mine\n");
      }
    }
  }
}

// Where the link settings cannot be changed (/proc/sys read-only, as in
// many containers; here in a mount namespace of the test's own) the tests
// skip with the reason, and fail with it under CI. The settings are never
// touched: the child cannot write them.
TEST(PlantedLinksPrerequisite, ReadOnlySettingsSkipWithTheReasonAndFailUnderCi) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root for a mount namespace");
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v unshare").exitCode == 0, "needs unshare (util-linux)");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string test = "PlantedLinksTest.EntriesUnderTheReportNameAreReplacedOrRefused";
  const std::string reason =
      "needs fs.protected_symlinks and fs.protected_hardlinks set to 0: /proc/sys/fs/protected_symlinks cannot be "
      "written: Read-only file system\n";
  // A child's output shown in a message: GoogleTest's skip marker in ours
  // would make ctest count this test as skipped.
  auto shown = [](std::string out) {
    for (size_t at = out.find("SKIPPED"); at != std::string::npos; at = out.find("SKIPPED", at))
      out.replace(at, 7, "skipped");
    return out;
  };
  for (bool ci : {false, true}) {
    SCOPED_TRACE(ci ? "under CI" : "without CI");
    CommandResult r = RunShell(std::string(ci ? "env CI=true " : "env -u CI ") +
                               "unshare -m --propagation private sh -c 'mount --bind /proc/sys /proc/sys && "
                               "mount -o remount,bind,ro /proc/sys && exec \"$0\" \"$1\"' " +
                               ShellQuote(std::string(self, size_t(n))) + " --gtest_filter=" + test + " 2>&1");
    EXPECT_EQ(r.exitCode, ci ? 1 : 0) << shown(r.out);
    EXPECT_NE(r.out.find("\n" + reason), std::string::npos) << shown(r.out);
    EXPECT_NE(r.out.find((ci ? "[  FAILED  ] " : "[  SKIPPED ] ") + test), std::string::npos) << shown(r.out);
  }
}
