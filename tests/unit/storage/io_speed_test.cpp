// The volume benchmark where no volume can be opened: one line, nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>

#include "storage/io_speed.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

std::string IoSpeedIn(const std::string& dir) {
  char previous[4096];
  if (!getcwd(previous, sizeof previous) || chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  std::string out = CaptureStdout([] { IoSpeed(stdout); });
  if (chdir(previous) != 0) return "cannot leave " + dir;
  return out;
}

}  // namespace

class IoSpeedTest : public TempDirTest {};

TEST_F(IoSpeedTest, NoBlockDeviceUnderTmpfs) {
  struct statfs shm;
  MARNOSCOPE_SKIP_WITHOUT(statfs("/dev/shm", &shm) == 0 && shm.f_type == 0x01021994 /* TMPFS_MAGIC */,
                          "needs /dev/shm on tmpfs");
  char name[] = "/dev/shm/marnoscope-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  std::string out = IoSpeedIn(name);
  rmdir(name);
  EXPECT_EQ(out, "IO.t1 FAIL gle=15\n");  // ERROR_INVALID_DRIVE
}

TEST_F(IoSpeedTest, DirectoryDeeperThanTheBufferHolds) {
  // The current directory does not fit the 260-byte buffer: there is no
  // drive prefix to open.
  std::string deep = dir_;
  while (deep.size() < 300) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep;
  }
  EXPECT_EQ(IoSpeedIn(deep), "IO.t1 FAIL gle=206\n");  // ERROR_FILENAME_EXCED_RANGE
}
