// CPUID access on the real processor. Nothing else in the probe executes
// CPUID, and this file holds nothing else, so that a fake can replace it.
#include "cpuid/cpuid_access.h"

#include <cpuid.h>

bool HasCpuid() {
#if defined(__x86_64__)
  unsigned long long before = __builtin_ia32_readeflags_u64();
  __builtin_ia32_writeeflags_u64(before ^ 0x200000ull);
  unsigned long long after = __builtin_ia32_readeflags_u64();
  __builtin_ia32_writeeflags_u64(before);
#else
  unsigned int before = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before ^ 0x200000u);
  unsigned int after = __builtin_ia32_readeflags_u32();
  __builtin_ia32_writeeflags_u32(before);
#endif
  return before != after;
}

CpuidRegs CpuidQuery(uint32_t leaf, uint32_t subLeaf) {
  CpuidRegs regs;
  __cpuid_count(leaf, subLeaf, regs.eax, regs.ebx, regs.ecx, regs.edx);
  return regs;
}
