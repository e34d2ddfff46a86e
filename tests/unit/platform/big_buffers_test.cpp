// The big read buffers of the volume benchmark: where the reads start, that
// transparent huge pages back them where the machine allows it, normal
// pages where it does not, and that they are given back.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/big_buffers.h"
#include "storage/aligned.h"
#include "support/prerequisite.h"
#include "support/test_support.h"

namespace {

const size_t kSizes[] = {4194304 + 4096, 8388608 + 4096};
const uintptr_t kHugePage = 2u << 20;

// The machine's THP setting: the word in brackets of "always [madvise] never".
std::string ThpSetting() {
  std::string text = ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  size_t open = text.find('['), close = text.find(']');
  return open == std::string::npos || close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

// From /proc/self/smaps, the AnonHugePages (kB) of the mapping that holds
// `address`; -1 when no mapping holds it.
long AnonHugePagesAt(const void* address) {
  FILE* smaps = fopen("/proc/self/smaps", "re");
  if (!smaps) return -2;
  uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  long found = -1;
  while (fgets(line, sizeof line, smaps)) {
    unsigned long long from, to;
    long kb;
    if (sscanf(line, "%llx-%llx ", &from, &to) == 2) {
      inside = wanted >= from && wanted < to;
    } else if (inside && sscanf(line, "AnonHugePages: %ld kB", &kb) == 1) {
      found = kb;
      break;
    }
  }
  fclose(smaps);
  return found;
}

// The reads' start as the benchmark computes it.
char* ReadStart(char* allocation) { return AlignDown(allocation + 4096, 2048); }

}  // namespace

TEST(BigReadBuffers, ReadsStartOnATwoMebibyteBoundaryAndTheMemoryGoesBack) {
  for (size_t bytes : kSizes) {
    SCOPED_TRACE(bytes);
    char* allocation = AllocateBigReadBuffer(bytes);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ReadStart(allocation)) % kHugePage, 0u);
    // All of it is ours to clear, to the last byte.
    memset(allocation, 0, bytes);
    EXPECT_EQ(allocation[bytes - 1], 0);
    ASSERT_GE(AnonHugePagesAt(allocation + bytes - 1), 0);
    ReleaseBigReadBuffer(allocation, bytes);
    EXPECT_EQ(AnonHugePagesAt(allocation), -1) << "still mapped after release";
    EXPECT_EQ(AnonHugePagesAt(allocation + bytes - 1), -1) << "still mapped after release";
  }
  ReleaseBigReadBuffer(nullptr, kSizes[0]);  // nothing to give back
}

TEST(BigReadBuffers, HugePagesBackTheReadsWhereTheMachineAllowsThem) {
  std::string setting = ThpSetting();
  MARNOSCOPE_SKIP_WITHOUT(setting == "always" || setting == "madvise",
                          "needs transparent huge pages (\"always\" or \"madvise\"); they are \"" << setting
                                                                                           << "\" here");
  for (size_t bytes : kSizes) {
    SCOPED_TRACE(bytes);
    char* allocation = AllocateBigReadBuffer(bytes);
    ASSERT_NE(allocation, nullptr);
    memset(allocation, 0, bytes);
    // Every byte the reads touch lies in huge pages: 4 MiB or 8 MiB of
    // them, in the one mapping.
    EXPECT_GE(AnonHugePagesAt(ReadStart(allocation)), long(bytes - 4096) / 1024);
    ReleaseBigReadBuffer(allocation, bytes);
  }
}

// A process that may not have huge pages (as on a machine set to "never"):
// the same memory on normal pages, the same layout.
TEST(BigReadBuffers, NormalPagesWhereHugePagesAreOff) {
  ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
  for (size_t bytes : kSizes) {
    SCOPED_TRACE(bytes);
    char* allocation = AllocateBigReadBuffer(bytes);
    ASSERT_NE(allocation, nullptr);
    memset(allocation, 0x5A, bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ReadStart(allocation)) % kHugePage, 0u);
    EXPECT_EQ(allocation[bytes - 1], 0x5A);
    EXPECT_EQ(AnonHugePagesAt(ReadStart(allocation)), 0);
    ReleaseBigReadBuffer(allocation, bytes);
  }
  EXPECT_EQ(prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
}
