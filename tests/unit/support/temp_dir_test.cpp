// The tests' own directories: each test's is gone once it ends, also where
// the test was run again as another user from its caller's directory, which
// that user may not enter, or without a PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

// A test's SetUp and TearDown, called by hand.
struct OneTest : TempDirTest {
  void TestBody() override {}
  using TempDirTest::SetUp;
  using TempDirTest::TearDown;
  const std::string& Dir() const { return dir_; }
};

}  // namespace

TEST(TempDirs, ATestRunAgainAsAnotherUserOrWithoutAPathRemovesItsOwn) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root to run a test as another user");
  const struct {
    const char* name;
    bool asNobody;  // from a closed folder of root's
    bool noPath;
  } kCases[] = {{"as nobody", true, false}, {"without a PATH", false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    char closed[] = "/tmp/marnoscope-closed-XXXXXX";  // mode 0700, root's
    ASSERT_NE(mkdtemp(closed), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(closed), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      if (c.asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      if (c.noPath) setenv("PATH", "/nonexistent", 1);
      OneTest test;
      test.SetUp();
      const std::string made = test.Dir() + "\n";
      if (write(pipeFds[1], made.data(), made.size()) != ssize_t(made.size())) _exit(3);
      test.TearDown();
      _exit(0);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(chdir(here), 0);
    rmdir(closed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(n, 1);
    const std::string made(buffer, size_t(n) - 1);
    EXPECT_EQ(made.rfind("/tmp/marnoscope-test-", 0), 0u) << made;
    EXPECT_FALSE(FileExists(made)) << made << " is left behind";
  }
}
