// The feature mask of the "vomode" command, from leaves 1 and 0x80000006.
#include "cpuid/cpu_flags.h"

#include <cstdint>
#include <cstdio>

#include "cpuid/cpuid_access.h"

namespace {

enum Reg { kEcx, kEdx };

struct MaskBit {
  // Bit set in the result, while `bit` is the position tested in the register: SSE's EDX bit 25
  // becomes 0x004.
  long value;
  Reg reg;
  int bit;
  const char* feature;
};

// Mask bits taken from leaf 1.
const MaskBit kLeaf1Bits[] = {
    {0x001, kEdx, 23, "MMX"},    {0x002, kEdx, 8, "CX8"},      {0x004, kEdx, 25, "SSE"},
    {0x008, kEdx, 26, "SSE2"},   {0x010, kEcx, 0, "SSE3"},     {0x020, kEcx, 19, "SSE4.1"},
    {0x040, kEcx, 20, "SSE4.2"}, {0x080, kEcx, 23, "POPCNT"},  {0x400, kEcx, 31, "hypervisor"},
};

const long kL2Line64 = 0x100;
const long kL2Line128 = 0x200;

}  // namespace

long CpuFlagsMask() {
  if (!HasCpuid()) return -1;
  long mask = 0;
  // Intel processors answer a basic leaf above the maximum with another leaf's data, so leaf 1
  // needs this check first.
  uint32_t maxBasic = CpuidQuery(0, 0).eax;
  if (maxBasic >= 1) {
    CpuidRegs leaf1 = CpuidQuery(1, 0);
    for (const MaskBit& b : kLeaf1Bits) {
      uint32_t reg = b.reg == kEcx ? leaf1.ecx : leaf1.edx;
      if ((reg >> b.bit) & 1u) mask |= b.value;
    }
  }
  uint32_t maxExtended = CpuidQuery(0x80000000u, 0).eax;
  if (maxExtended >= 0x80000006u) {
    // The low byte is the L2 line size in bytes; sizes other than 64 and 128 set neither bit.
    uint32_t lineSize = CpuidQuery(0x80000006u, 0).ecx & 0xFFu;
    if (lineSize == 64) mask |= kL2Line64;
    if (lineSize == 128) mask |= kL2Line128;
  }
  return mask;
}

void CpuFlags() {
  long mask = CpuFlagsMask();
  // Mask bits end at 0x400, so only the no-CPUID result is negative.
  if (mask < 0) {
    fputs("ERROR.  No cpuid\n", stdout);
    return;
  }
  printf("cpuflags=%ld\n", mask);
}
