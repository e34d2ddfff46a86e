// The vomode mask on processors we do not have.
#include <gtest/gtest.h>

#include "cpuid/cpu_flags.h"
#include "fakes/fake_cpu.h"
#include "support/test_support.h"

namespace {

// Leaf 1 with MMX, CX8, SSE, SSE2 in EDX and SSE3, SSE4.1, SSE4.2, POPCNT in
// ECX, plus bits the mask ignores (FPU, TSC, SSSE3, AVX).
const uint32_t kEdxAll = (1u << 23) | (1u << 8) | (1u << 25) | (1u << 26) | 0x11u;
const uint32_t kEcxAll = 1u | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 9) | (1u << 28);
const uint32_t kHypervisor = 1u << 31;

struct MaskCase {
  const char* name;
  uint32_t maxBasic;
  uint32_t leaf1Ecx;
  uint32_t maxExtended;
  uint32_t l2Ecx;  // leaf 0x80000006
  long mask;
};

const MaskCase kCases[] = {
    {"all eight, 64-byte L2 line", 0x16, kEcxAll, 0x80000008u, 0x02006140u, 511},
    {"the same under a hypervisor", 0x16, kEcxAll | kHypervisor, 0x80000008u, 0x02006140u, 1535},
    {"128-byte L2 line", 0x16, kEcxAll, 0x80000006u, 0x02006180u, 0x2FF},
    {"32-byte L2 line", 0x16, kEcxAll, 0x80000008u, 0x02006120u, 0xFF},
    {"highest extended leaf just below 0x80000006", 0x16, kEcxAll, 0x80000005u, 0x02006140u, 0xFF},
    {"highest basic leaf 0", 0, kEcxAll | kHypervisor, 0x80000008u, 0x02006140u, 0x100},
    {"highest extended leaf with bit 31 clear", 0x16, kEcxAll, 0x00000008u, 0x02006140u, 0xFF},
};

void LoadProcessor(const MaskCase& c) {
  FakeCpuReset();
  FakeCpuSetLeaf(0, {c.maxBasic, 0x756e6547, 0x6c65746e, 0x49656e69});
  FakeCpuSetLeaf(1, {0x000306A9, 0x00100800, c.leaf1Ecx, kEdxAll});
  FakeCpuSetLeaf(0x80000000u, {c.maxExtended, 0, 0, 0});
  FakeCpuSetLeaf(0x80000006u, {0, 0, c.l2Ecx, 0});
}

}  // namespace

TEST(FakeCpuFlags, Masks) {
  for (const MaskCase& c : kCases) {
    LoadProcessor(c);
    EXPECT_EQ(CpuFlagsMask(), c.mask) << c.name;
  }
}

TEST(FakeCpuFlags, QueriesOnlyTheLeavesItMayRead) {
  LoadProcessor(kCases[5]);  // highest basic leaf 0: leaf 1 is never asked
  CpuFlagsMask();
  EXPECT_EQ(FakeCpuQueries(), (std::vector<uint32_t>{0, 0x80000000u, 0x80000006u}));
  LoadProcessor(kCases[4]);  // 0x80000005: leaf 0x80000006 is never asked
  CpuFlagsMask();
  EXPECT_EQ(FakeCpuQueries(), (std::vector<uint32_t>{0, 1, 0x80000000u}));
}

TEST(FakeCpuFlags, PrintsTheMaskLine) {
  LoadProcessor(kCases[1]);
  EXPECT_EQ(CaptureStdout([] { CpuFlags(); }), "cpuflags=1535\n");
}

TEST(FakeCpuFlags, NoCpuidAtAll) {
  FakeCpuReset();
  FakeCpuSetPresent(false);
  EXPECT_EQ(CaptureStdout([] { CpuFlags(); }), "ERROR.  No cpuid\n");
  EXPECT_TRUE(FakeCpuQueries().empty());
}
