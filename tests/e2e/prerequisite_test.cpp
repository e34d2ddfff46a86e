// Skips for a missing prerequisite, for real: this test program run again
// without tmux on its PATH and as a user who is not root skips with the
// reason, and fails with the same reason under CI; the fuzzer's volume
// script likewise; every skip in the tests goes through the one helper;
// ctest counts every test of this build's that skips as skipped; and
// scripts/skipped-tests.sh lists them after a ctest run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

std::string ThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : "";
}

// A child's output shown in a failure message. ctest counts a test whose
// output holds GoogleTest's skip marker as skipped, whatever its status:
// the marker must not reach ours.
std::string Shown(std::string out) {
  for (size_t at = out.find("SKIPPED"); at != std::string::npos; at = out.find("SKIPPED", at))
    out.replace(at, 7, "skipped");
  return out;
}

// Runs as uid 65534 where this process is root; else as this user, who is
// not root either.
std::string NotRoot() { return geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : ""; }

// "env" with CI as given: unset for nullptr.
std::string WithCi(const char* ci) {
  return std::string("env -u CI ") + (ci ? std::string("CI=") + ci + " " : "");
}

const std::string kWithVolumes = std::string(MARNOSCOPE_SOURCE_DIR) + "/tests/fuzz/with_volumes.sh";

struct MissingCase {
  const char* what;
  std::string wrapper;  // what takes the prerequisite away
  const char* test;     // a test of this program that needs it
  const char* reason;
};

std::vector<MissingCase> MissingCases() {
  return {
      {"tmux", "PATH=/nonexistent ", "ProgressTest.NoLineWhenTheResultsComeToTheTerminal", "needs tmux"},
      {"root", NotRoot(), "HintsTest.OnTmpfsTheVolumeHintSaysToRunFromADisk", "needs root to mount a tmpfs"},
  };
}

class PrerequisiteTest : public TempDirTest {};

}  // namespace

TEST_F(PrerequisiteTest, AMissingOneSkipsWithTheReasonAndFailsWithItUnderCi) {
  const struct {
    const char* ci;
    bool fails;
  } kCi[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", false},
             {"true", true},   {"1", true}, {"yes", true}};
  const std::string self = ThisProgram();
  ASSERT_NE(self, "");
  for (const MissingCase& c : MissingCases()) {
    for (const auto& ci : kCi) {
      SCOPED_TRACE(std::string(c.what) + ", CI " + (ci.ci ? std::string("=") + ci.ci : "unset"));
      CommandResult r =
          RunShell(WithCi(ci.ci) + c.wrapper + ShellQuote(self) + " --gtest_filter=" + c.test + " 2>&1");
      const std::string out = Shown(r.out);
      EXPECT_NE(r.out.find("\n" + std::string(c.reason) + "\n"), std::string::npos) << out;
      if (ci.fails) {
        EXPECT_EQ(r.exitCode, 1) << out;
        EXPECT_NE(r.out.find("[  FAILED  ] " + std::string(c.test)), std::string::npos) << out;
        EXPECT_NE(r.out.find("CI is set: every prerequisite must be there"), std::string::npos) << out;
      } else {
        EXPECT_EQ(r.exitCode, 0) << out;
        EXPECT_NE(r.out.find("[  SKIPPED ] " + std::string(c.test)), std::string::npos) << out;
        EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << out;
        EXPECT_EQ(r.out.find("CI is set"), std::string::npos) << out;
      }
    }
  }
}

// Without root the script makes no volume: the command still runs, and its
// passing becomes a skip (125, with the reason last), or a failure at once
// under CI; a command that fails keeps its status. (The volumes themselves
// are the volume tests' part.)
TEST_F(PrerequisiteTest, TheFuzzersVolumeScriptWithoutRoot) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("volumes", 0777), 0);
  ASSERT_EQ(chmod("volumes", 0777), 0);
  const std::string run = NotRoot() + "bash " + ShellQuote(kWithVolumes) + " " + ShellQuote(dir_ + "/volumes") + " ";
  const struct {
    const char* ci;
    const char* command;
    int status;
    const char* out;
    const char* err;
  } kCases[] = {
      {nullptr, "sh -c 'echo \"[$MARNOSCOPE_FUZZ_VOLUMES]\"'", 125,
       "with_volumes.sh: loop-device volumes need root; running with no volumes\n[]\n"
       "Skipped: loop-device volumes need root (COMMAND passed with no volumes)\n",
       ""},
      {nullptr, "sh -c 'exit 3'", 3, "with_volumes.sh: loop-device volumes need root; running with no volumes\n", ""},
      // A command's own 125 is no skip.
      {nullptr, "sh -c 'exit 125'", 1, "with_volumes.sh: loop-device volumes need root; running with no volumes\n",
       ""},
      {"true", "sh -c 'echo ran'", 1, "",
       "with_volumes.sh: loop-device volumes need root (CI is set: every prerequisite must be there, so this "
       "fails)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.command) + (c.ci ? " under CI" : ""));
    CommandResult r = RunShell(WithCi(c.ci) + run + c.command);
    EXPECT_EQ(r.exitCode, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // Nothing is left of the runs.
  EXPECT_EQ(RunShell("ls -A volumes").out, "");
}

// The only GTEST_SKIP of the tests is the helper's own.
TEST(Skips, AllGoThroughTheOneHelper) {
  CommandResult grep = RunShell("cd " + ShellQuote(MARNOSCOPE_SOURCE_DIR) +
                                " && grep -rn --include='*.cpp' --include='*.h' 'GTEST_SKIP[[:space:]]*(' tests"
                                " | grep -v '^tests/support/prerequisite.h:'");
  EXPECT_EQ(grep.out, "") << "skip with MARNOSCOPE_SKIP_WITHOUT (support/prerequisite.h) instead";
  EXPECT_NE(RunShell("grep -c 'GTEST_SKIP[[:space:]]*(' " + ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) +
                                                        "/tests/support/prerequisite.h"))
                .out,
            "0\n");
}

// Every GoogleTest test that ctest knows in this build counts a skip as a
// skip (SKIP_REGULAR_EXPRESSION for GoogleTest's marker). ctest lists them
// from a directory of our own, whose test file takes in the build's, so
// that the build's own log of the current run stays as it is.
TEST_F(PrerequisiteTest, CtestCountsEverySkipOfThisBuildAsASkip) {
  FILE* f = fopen("CTestTestfile.cmake", "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "subdirs(\"%s\")\n", MARNOSCOPE_BUILD_DIR);
  fclose(f);
  CommandResult listing = RunShell("ctest --show-only=json-v1");
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  nlohmann::json tests = nlohmann::json::parse(listing.out)["tests"];
  size_t googleTests = 0;
  for (const nlohmann::json& test : tests) {
    bool isGoogleTest = false;
    for (const nlohmann::json& word : test.value("command", nlohmann::json::array()))
      if (word.get<std::string>().rfind("--gtest_filter=", 0) == 0) isGoogleTest = true;
    if (!isGoogleTest) continue;
    ++googleTests;
    bool skips = false;
    for (const nlohmann::json& property : test.value("properties", nlohmann::json::array()))
      if (property["name"] == "SKIP_REGULAR_EXPRESSION")
        for (const nlohmann::json& expression : property["value"])
          if (expression.get<std::string>().find("SKIPPED") != std::string::npos) skips = true;
    EXPECT_TRUE(skips) << test["name"];
  }
  EXPECT_GT(googleTests, 50u);
}

// After a real ctest run of a GoogleTest skip, a pass, a failure and the
// volume script's skip, the script names the two skips with their reasons
// (under CI with status 1); after a run without one, it says so.
TEST_F(PrerequisiteTest, SkippedTestsScriptListsEachSkipWithItsReason) {
  const std::string self = ThisProgram();
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir("volumes", 0777), 0);
  ASSERT_EQ(chmod("volumes", 0777), 0);
  ASSERT_EQ(mkdir("run", 0755), 0);
  FILE* f = fopen("run/CTestTestfile.cmake", "w");
  ASSERT_NE(f, nullptr);
  // As gtest_discover_tests declares them.
  const char* skipsAsGoogleTest = "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]";
  fprintf(f, "add_test(tmux [==[%s]==] --gtest_filter=ProgressTest.NoLineWhenTheResultsComeToTheTerminal)\n",
          self.c_str());
  fprintf(f, "set_tests_properties(tmux PROPERTIES %s ENVIRONMENT \"CI=;PATH=/nonexistent\")\n", skipsAsGoogleTest);
  fprintf(f, "add_test(passes [==[%s]==] --gtest_filter=Skips.AllGoThroughTheOneHelper)\n", self.c_str());
  fprintf(f, "set_tests_properties(passes PROPERTIES %s ENVIRONMENT CI=)\n", skipsAsGoogleTest);
  fprintf(f, "add_test(fails sh -c [==[echo 'Skipped: a failure is never a skip'; exit 1]==])\n");
  fprintf(f, "set_tests_properties(fails PROPERTIES SKIP_RETURN_CODE 125)\n");
  std::string volumes = "add_test(volumes ";
  if (geteuid() == 0) volumes += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  fprintf(f, "%sbash [==[%s]==] [==[%s/volumes]==] true)\n", volumes.c_str(), kWithVolumes.c_str(), dir_.c_str());
  fprintf(f, "set_tests_properties(volumes PROPERTIES SKIP_RETURN_CODE 125 ENVIRONMENT CI=)\n");
  fprintf(f, "add_test(small sh -c [==[echo 'Skipped: too small a machine: two processors'; exit 125]==])\n");
  fprintf(f, "set_tests_properties(small PROPERTIES SKIP_RETURN_CODE 125)\n");
  fclose(f);

  CommandResult ctest = RunShell("cd run && ctest -E small");
  EXPECT_NE(ctest.exitCode, 0);  // the failure
  EXPECT_NE(ctest.out.find("- tmux (Skipped)"), std::string::npos) << Shown(ctest.out);
  EXPECT_NE(ctest.out.find("- volumes (Skipped)"), std::string::npos) << Shown(ctest.out);
  EXPECT_NE(ctest.out.find("- fails (Failed)"), std::string::npos) << Shown(ctest.out);
  const std::string script = ShellQuote(std::string(MARNOSCOPE_SOURCE_DIR) + "/scripts/skipped-tests.sh");
  const std::string expected =
      "2 skipped:\n"
      "  tmux: needs tmux\n"
      "  volumes: loop-device volumes need root (COMMAND passed with no volumes)\n";
  CommandResult listed = RunShell("env -u CI bash " + script + " run");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, expected);
  listed = RunShell("env CI=true bash " + script + " run");
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.out, expected);
  EXPECT_EQ(listed.err, "skipped-tests.sh: CI is set, where no test may skip\n");

  ctest = RunShell("cd run && ctest -R passes");
  EXPECT_EQ(ctest.exitCode, 0) << Shown(ctest.out);
  listed = RunShell("env CI=true bash " + script + " run");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "no test skipped\n");

  // A machine with too few processors for a test is no missing install:
  // listed, and no failure under CI.
  ctest = RunShell("cd run && ctest -R small");
  EXPECT_EQ(ctest.exitCode, 0) << Shown(ctest.out);
  listed = RunShell("env CI=true bash " + script + " run");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "1 skipped:\n  small: too small a machine: two processors\n");

  listed = RunShell("bash " + script + " volumes");
  EXPECT_EQ(listed.exitCode, 2);
  EXPECT_EQ(listed.err, "skipped-tests.sh: no ctest run in volumes (no volumes/Testing/Temporary/LastTest.log)\n");
}
