// The host's hints on standard error, each for a cause that the test makes
// for real: an address-space limit, a file system without a block device,
// a user without access to the volume, a -o name that cannot be opened;
// none with --quiet; and the result lines as the library wrote them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/prerequisite.h"
#include "support/prerequisite.h"
#include "support/speed_lines.h"
#include "support/test_support.h"

class HintsTest : public TempDirTest {};

namespace {

const char kAllocationFailure[] = "ERROR. Unable to allocate memory";
const char kMemoryHint[] =
    "marnoscope: ERROR. Unable to allocate memory: the 200 MiB buffer of the memory passes could not be "
    "allocated: the address-space limit (ulimit -v) is 100000 kB";

// Every line of standard error is a hint of the host's.
std::string NotAHint(const std::string& err) {
  if (!err.empty() && err.back() != '\n') return "no line end: " + err;
  for (const std::string& line : SplitLines(err))
    if (line.rfind("marnoscope: ", 0) != 0) return line;
  return "";
}

}  // namespace

// The memory benchmark stops at once under the limit: the hint names it,
// whether the lines go to standard output, to the -o file, or to standard
// output because the -o file could not be opened; --quiet gives none.
// The sanitizers reserve far more address space than the limit: their
// builds leave this test out.
#if !MARNOSCOPE_SANITIZED
TEST_F(HintsTest, TheAddressSpaceLimitIsNamedWhereverTheLinesGo) {
  const struct {
    const char* args;
    const char* out;                 // standard output, byte for byte
    std::vector<std::string> hints;  // whole lines, or the start of one
  } kCases[] = {
      {"memspeed", kAllocationFailure, {kMemoryHint}},
      {"memspeed -o m.txt", "", {kMemoryHint}},
      {"memspeed -o nodir/m.txt", kAllocationFailure,
       {"marnoscope: -o nodir/m.txt: the file could not be opened for writing (its directory nodir: No such file "
        "or directory), so the result lines went to standard output",
        kMemoryHint}},
      {"memspeed --quiet", kAllocationFailure, {}},
      {"--quiet memspeed -o nodir/m.txt", kAllocationFailure, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    unlink("m.txt");
    CommandResult r = RunShell(std::string("ulimit -v 100000 && ") + ShellQuote(MARNOSCOPE_HOST) + " " + c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    if (std::string(c.out).empty()) {
      EXPECT_EQ(ReadWholeFile("m.txt"), kAllocationFailure);
    }
    EXPECT_EQ(NotAHint(r.err), "");
    std::vector<std::string> lines = SplitLines(r.err);
    ASSERT_EQ(lines.size(), c.hints.size()) << r.err;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.hints[i], 0), 0u) << lines[i];
  }
}
#endif

// A speed run on tmpfs: no block device holds the directory. The result
// lines are the suite's, untouched, and the one hint says what to do.
TEST_F(HintsTest, OnTmpfsTheVolumeHintSaysToRunFromADisk) {
  MARNOSCOPE_SKIP_WITHOUT(geteuid() == 0, "needs root to mount a tmpfs");
  ASSERT_EQ(mkdir("mem", 0755), 0);
  ASSERT_EQ(mount("tmpfs", "mem", "tmpfs", 0, "size=64m"), 0) << strerror(errno);
  CommandResult r = RunShell("cd mem && " + ShellQuote(MARNOSCOPE_HOST) + " speed");
  std::string left = RunShell("ls -A mem").out;
  ASSERT_EQ(umount("mem"), 0) << strerror(errno);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(left, "");
  std::vector<std::string> expected =
      Concatenated({CpuSpeedPatterns(), FileSpeedPatterns(), MemSpeedPatterns(true), {"IO.t1 FAIL gle=15"}});
  EXPECT_EQ(LinesMismatch(r.out, expected), "") << r.out;
  EXPECT_EQ(r.out.find("marnoscope"), std::string::npos);
  const std::string hint =
      "marnoscope: IO.t1 FAIL gle=15: no block device holds the current directory (it is on tmpfs), so there is "
      "no volume to read raw; run from a directory on a disk\n";
  // A kernel whose tmpfs refuses files past the cache adds the file
  // churn's hint before it.
  ASSERT_GE(r.err.size(), hint.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - hint.size()), hint) << r.err;
  EXPECT_EQ(NotAHint(r.err), "") << r.err;
  if (r.err.size() > hint.size()) {
    EXPECT_EQ(r.err.rfind("marnoscope: FILE.t3: 0 files: ", 0), 0u) << r.err;
  }
}
