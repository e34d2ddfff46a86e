// The .deb on this machine, as root: built by CPack, installed with apt,
// used from PATH, purged without a trace. Each test installs the package
// afresh and purges it again; a guard process purges it too if the test
// process dies half-way (waiting for an install still running to let go
// of the package database), so the machine is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

const std::string kDeb = std::string(MARNOSCOPE_BUILD_DIR) + "/marnoscope_" + MARNOSCOPE_VERSION + "_amd64.deb";
const char kPath[] = "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root ";

// What `apt-get install` of the .deb would do besides installing it: ""
// when nothing, else apt's lines (or its error when it finds no way).
std::string OtherPackagesAptWouldInstall() {
  CommandResult plan = RunShell("apt-get install -s --no-install-recommends " + ShellQuote(kDeb) + " 2>&1");
  if (plan.exitCode != 0) return "apt-get finds no way to install the package:\n" + plan.out;
  std::string others;
  for (const std::string& line : SplitLines(plan.out))
    if (line.rfind("Inst ", 0) == 0 && line.rfind("Inst marnoscope ", 0) != 0) others += line + "\n";
  return others.empty() ? "" : "installing would also bring in other packages:\n" + others;
}

// The .deb of this build. Under ctest the package_deb fixture has made it
// once for every test of the run (MARNOSCOPE_PACKAGE_MADE); a test started
// by hand makes it itself, so that it never tests an older build.
void MakePackage() {
  if (!getenv("MARNOSCOPE_PACKAGE_MADE")) {
    CommandResult build = RunShell("cmake --build " + ShellQuote(MARNOSCOPE_BUILD_DIR) + " --target package");
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
  }
  ASSERT_TRUE(FileExists(kDeb)) << kDeb;
}

bool Installed() { return RunShell("dpkg-query -W -f='${Status}' marnoscope 2>/dev/null | grep -q 'install ok installed'").exitCode == 0; }

std::string PackageList() { return RunShell("dpkg-query -W -f='${Package}:${Architecture} ${Version}\\n' | sort").out; }

// A shell that waits for end-of-file on its standard input (when the test
// process closes the pipe or ends in any way) and then purges the package.
struct PurgeGuard {
  int pipe = -1;
  pid_t pid = -1;
  void Start() {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(ends[0], STDIN_FILENO);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      setsid();
      execl("/bin/sh", "sh", "-c",
            "while read -r _; do :; done; "
            "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq marnoscope",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[0]);
    pipe = ends[1];
  }
  void Finish() {
    if (pipe < 0) return;
    close(pipe);
    pipe = -1;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ~PurgeGuard() { Finish(); }
};

class PackageTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "installing a package needs root");
    for (const char* tool : {"apt-get", "dpkg", "dpkg-shlibdeps"})
      MARNOSCOPE_SKIP_WITHOUT(RunShell(std::string("command -v ") + tool).exitCode == 0, "needs " << tool);
    MARNOSCOPE_SKIP_WITHOUT(!Installed(),
                            "needs a machine without the marnoscope package: it is installed, and the test would "
                            "remove it");

    ASSERT_NO_FATAL_FAILURE(MakePackage());
    // apt must not change more than this package: everything it needs is
    // already here, since the build linked against it. Anything else that
    // apt would bring in is a Depends line naming more than the programs
    // need (PackageDepends checks the line itself); nothing is installed
    // then.
    ASSERT_EQ(OtherPackagesAptWouldInstall(), "");

    packagesBefore_ = PackageList();
    contents_ = PackageContents();
    for (const std::string& path : contents_)
      if (!FileExists(path) && !IsLink(path)) newPaths_.push_back(path);

    guard_.Start();
    CommandResult install = RunShell("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends " +
                                     ShellQuote(kDeb));
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    ASSERT_TRUE(Installed());
  }

  void TearDown() override {
    guard_.Finish();
    TempDirTest::TearDown();
  }

  static bool IsLink(const std::string& path) { return RunShell("test -L " + ShellQuote(path)).exitCode == 0; }

  // The paths in the .deb, absolute, without the trailing slash of a
  // directory.
  static std::vector<std::string> PackageContents() {
    std::vector<std::string> paths;
    for (std::string line : SplitLines(RunShell("dpkg-deb -c " + ShellQuote(kDeb) + " | awk '{print $6}'").out)) {
      if (line.rfind("./", 0) == 0) line.erase(0, 1);
      while (line.size() > 1 && line.back() == '/') line.pop_back();
      if (line != "/" && !line.empty()) paths.push_back(line);
    }
    return paths;
  }

  std::string packagesBefore_;
  std::vector<std::string> contents_;
  std::vector<std::string> newPaths_;  // paths of the package that were not there before
  PurgeGuard guard_;
};

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST_F(PackageTest, TheHostRunsFromPath) {
  EXPECT_EQ(RunShell(std::string(kPath) + "sh -c 'command -v marnoscope'").out, "/usr/bin/marnoscope\n");
  CommandResult vomode = RunShell(std::string(kPath) + "marnoscope vomode");
  EXPECT_EQ(vomode.exitCode, 0) << vomode.err;
  EXPECT_EQ(vomode.out.rfind("cpuflags=", 0), 0u) << vomode.out;
  EXPECT_EQ(vomode.err, "");
  CommandResult help = RunShell(std::string(kPath) + "marnoscope --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("timetest1"), std::string::npos) << help.out;
  EXPECT_EQ(RunShell(std::string(kPath) + "marnoscope --version").out,
            std::string("marnoscope ") + MARNOSCOPE_VERSION + "\n");
  // The library is found through the loader's cache (libc's trigger ran).
  EXPECT_NE(RunShell("ldconfig -p").out.find("libmarnoscope.so.0 "), std::string::npos);
  std::string ldd = RunShell("ldd /usr/bin/marnoscope").out;
  size_t found = ldd.find("libmarnoscope.so.0 => /");
  ASSERT_NE(found, std::string::npos) << ldd;
  std::string where = ldd.substr(found + 22, ldd.find(' ', found + 22) - found - 22);
  EXPECT_TRUE(where == "/usr/lib/libmarnoscope.so.0" || where == "/lib/libmarnoscope.so.0") << ldd;
}

class ReportPackageTest : public PackageTest {
 protected:
  void SetUp() override {
    MARNOSCOPE_SKIP_WITHOUT(MARNOSCOPE_HAS_REPORT,
                            "this build has no marnoscope-report program (it needs nlohmann-json3-dev and "
                            "libcli11-dev)");
    PackageTest::SetUp();
  }
};

TEST_F(ReportPackageTest, TheReportProgramRunsFromPath) {
  CommandResult help = RunShell(std::string(kPath) + "marnoscope-report --help");
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("jsonl"), std::string::npos) << help.out;
  EXPECT_EQ(RunShell("man -w marnoscope-report").out, "/usr/share/man/man1/marnoscope-report.1.gz\n");
  // The schema of its documents beside the README.
  EXPECT_TRUE(FileExists("/usr/share/doc/marnoscope/marnoscope-result-1.schema.json"));
  EXPECT_TRUE(FileExists("/usr/share/doc/marnoscope/marnoscope-comparison-3.schema.json"));
  EXPECT_TRUE(FileExists("/usr/share/doc/marnoscope/marnoscope-machine-1.schema.json"));
  // The pages the README links to.
  EXPECT_TRUE(FileExists("/usr/share/doc/marnoscope/comparing.md"));
  EXPECT_TRUE(FileExists("/usr/share/doc/marnoscope/fleet.md"));
}

TEST_F(PackageTest, TheManPageRendersWithoutWarnings) {
  EXPECT_EQ(RunShell("man -w marnoscope").out, "/usr/share/man/man1/marnoscope.1.gz\n");
  CommandResult page = RunShell("MANWIDTH=80 man --warnings -P cat marnoscope");
  EXPECT_EQ(page.exitCode, 0);
  EXPECT_EQ(page.err, "");
  for (const char* text : {"marnoscope - hardware probe and benchmark", "EXIT STATUS", "IO.t1 FAIL gle=",
                           "Marnoscope.txt", "Marnoscope_<pid>.delete", "timetest1"})
    EXPECT_NE(page.out.find(text), std::string::npos) << text;
}

TEST_F(PackageTest, CompletionOffersTheFiveCommandWords) {
  // As bash loads it on the first Tab: by the command's name, from
  // bash-completion's directory.
  CommandResult r = RunShell(
      "bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader marnoscope; "
      "COMP_WORDS=(marnoscope \"\"); COMP_CWORD=1; COMP_LINE=\"marnoscope \"; COMP_POINT=11; "
      "how=$(complete -p marnoscope) || exit 3; f=${how#*-F }; f=${f%% *}; "
      "\"$f\" marnoscope \"\" marnoscope; printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> words = SplitLines(r.out);
  for (const char* word : {"speed", "memspeed", "cpuid", "vomode", "timetest1"}) EXPECT_TRUE(Has(words, word)) << word;
}

TEST_F(PackageTest, TheExampleUnitsVerify) {
  const std::string examples = "/usr/share/doc/marnoscope/examples/";
  CommandResult r = RunShell("systemd-analyze verify " + examples + "marnoscope-speed.service " + examples +
                             "marnoscope-speed.timer");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The alerting rule beside them is one that Prometheus takes.
  if (RunShell("command -v promtool").exitCode == 0) {
    CommandResult rules = RunShell("promtool check rules " + examples + "marnoscope.rules.yml");
    EXPECT_EQ(rules.exitCode, 0) << rules.out << rules.err;
  } else {
    EXPECT_TRUE(FileExists(examples + "marnoscope.rules.yml"));
  }
  // Installed, not enabled: nothing under /etc/systemd refers to them.
  EXPECT_EQ(RunShell("grep -rl marnoscope /etc/systemd 2>/dev/null").out, "");
}

TEST_F(PackageTest, PurgeLeavesNoFileBehind) {
  std::vector<std::string> listed = SplitLines(RunShell("dpkg -L marnoscope").out);
  ASSERT_FALSE(listed.empty());
  for (const std::string& path : contents_) EXPECT_TRUE(Has(listed, path)) << path;
  CommandResult purge = RunShell("DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq marnoscope");
  ASSERT_EQ(purge.exitCode, 0) << purge.out << purge.err;
  EXPECT_FALSE(Installed());
  size_t checked = 0;
  for (const std::string& path : listed) {
    if (!Has(newPaths_, path)) continue;  // a directory others share, such as /usr/bin
    EXPECT_FALSE(FileExists(path) || IsLink(path)) << path << " is left";
    ++checked;
  }
  EXPECT_GE(checked, 10u);
  EXPECT_EQ(RunShell("ldconfig -p").out.find("libmarnoscope"), std::string::npos);
  EXPECT_EQ(PackageList(), packagesBefore_);
}

TEST(PackageLint, LintianFindsNoError) {
  MARNOSCOPE_SKIP_WITHOUT(RunShell("command -v lintian && command -v dpkg-shlibdeps").exitCode == 0,
                          "needs lintian and dpkg-shlibdeps");
  ASSERT_NO_FATAL_FAILURE(MakePackage());
  CommandResult lint = RunShell("lintian --fail-on error " + ShellQuote(kDeb));
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  for (const std::string& line : SplitLines(lint.out)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    // The licence is stated in the machine-readable form lintian reads.
    if (line.rfind("W: ", 0) == 0) {
      EXPECT_EQ(line.find("copyright"), std::string::npos) << line;
    }
  }
  CommandResult copyright =
      RunShell("dpkg-deb --fsys-tarfile " + ShellQuote(kDeb) + " | tar -xO ./usr/share/doc/marnoscope/copyright");
  ASSERT_EQ(copyright.exitCode, 0) << copyright.err;
  EXPECT_EQ(copyright.out, ReadWholeFile(std::string(MARNOSCOPE_SOURCE_DIR) + "/packaging/copyright"));
  EXPECT_NE(copyright.out.find("License: Expat"), std::string::npos);
}

namespace {

// The clauses of a Depends line ("a (>= 1), b | c"), sorted.
std::vector<std::string> Clauses(std::string line) {
  std::vector<std::string> clauses;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return clauses;
  for (size_t start = 0;;) {
    size_t comma = line.find(',', start);
    std::string clause = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!clause.empty() && clause.front() == ' ') clause.erase(0, 1);
    while (!clause.empty() && clause.back() == ' ') clause.pop_back();
    clauses.push_back(clause);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(clauses.begin(), clauses.end());
  return clauses;
}

// Whether a package installed for this machine's architecture (or for
// all) satisfies one alternative, "name" or "name (OP version)". Other
// architectures' packages of the same name (i386, for Wine) do not count.
bool InstalledSatisfies(const std::string& alternative) {
  std::string name = alternative.substr(0, alternative.find(' '));
  std::string native = RunShell("dpkg --print-architecture").out;
  if (!native.empty()) native.pop_back();
  std::string version;
  for (const std::string& line :
       SplitLines(RunShell("dpkg-query -W -f='${db:Status-Abbrev}|${Architecture}|${Version}\\n' " +
                           ShellQuote(name) + " 2>/dev/null")
                      .out)) {
    std::string arch = line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1);
    if (line.rfind("ii ", 0) == 0 && (arch == native || arch == "all")) version = line.substr(line.rfind('|') + 1);
  }
  if (version.empty()) return false;
  size_t open = alternative.find('(');
  if (open == std::string::npos) return true;
  std::string relation = alternative.substr(open + 1, alternative.find(')') - open - 1);
  std::string op = relation.substr(0, relation.find(' '));
  std::string wanted = relation.substr(relation.find(' ') + 1);
  const std::map<std::string, std::string> kOps = {{">=", "ge"}, {"<=", "le"}, {"=", "eq"}, {">>", "gt"}, {"<<", "lt"}};
  if (!kOps.count(op)) return false;
  return RunShell("dpkg --compare-versions " + ShellQuote(version) + " " + kOps.at(op) + " " + ShellQuote(wanted))
             .exitCode == 0;
}

}  // namespace

// The Depends line of the .deb is what dpkg-shlibdeps finds that the
// programs and the library in it link, no more and no less, and this
// machine satisfies it: apt would install the package alone. No root: the
// package is only taken apart.
class PackageDepends : public TempDirTest {};

TEST_F(PackageDepends, NamesWhatThePackagesProgramsLinkAndThisMachineHasIt) {
  for (const char* tool : {"apt-get", "dpkg-deb", "dpkg-shlibdeps"})
    MARNOSCOPE_SKIP_WITHOUT(RunShell(std::string("command -v ") + tool).exitCode == 0, "needs " << tool);
  ASSERT_NO_FATAL_FAILURE(MakePackage());
  std::vector<std::string> depends = Clauses(RunShell("dpkg-deb -f " + ShellQuote(kDeb) + " Depends").out);
  ASSERT_FALSE(depends.empty());

  // The package unpacked as dpkg-shlibdeps expects a package being built:
  // its tree under debian/marnoscope, its control files (the shlibs file
  // of its own library) in DEBIAN, a debian/control that names it.
  ASSERT_EQ(RunShell("mkdir -p debian/marnoscope && dpkg-deb -x " + ShellQuote(kDeb) +
                     " debian/marnoscope && dpkg-deb -e " + ShellQuote(kDeb) + " debian/marnoscope/DEBIAN && "
                     "printf 'Source: marnoscope\\n\\nPackage: marnoscope\\nArchitecture: any\\n' > debian/control")
                .exitCode,
            0);
  std::vector<std::string> elfFiles;
  for (const std::string& path :
       SplitLines(RunShell("find debian/marnoscope -path debian/marnoscope/DEBIAN -prune -o -type f -print").out))
    if (ReadWholeFile(path).rfind("\x7f" "ELF", 0) == 0) elfFiles.push_back(path);
  // The host, the report program and the library.
  EXPECT_GE(elfFiles.size(), 3u);
  std::string args;
  for (const std::string& path : elfFiles) args += " " + ShellQuote(path);
  CommandResult shlibdeps = RunShell("dpkg-shlibdeps -O -xmarnoscope" + args);
  ASSERT_EQ(shlibdeps.exitCode, 0) << shlibdeps.err;
  const std::string kField = "shlibs:Depends=";
  ASSERT_EQ(shlibdeps.out.rfind(kField, 0), 0u) << shlibdeps.out;
  EXPECT_EQ(depends, Clauses(shlibdeps.out.substr(kField.size())));

  for (const std::string& clause : depends) {
    std::vector<std::string> alternatives;
    for (size_t start = 0;;) {
      size_t bar = clause.find(" | ", start);
      alternatives.push_back(clause.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    EXPECT_TRUE(std::any_of(alternatives.begin(), alternatives.end(), InstalledSatisfies))
        << clause << " is not installed";
  }
  EXPECT_EQ(OtherPackagesAptWouldInstall(), "");
}
