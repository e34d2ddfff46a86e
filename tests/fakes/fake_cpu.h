// A fake processor for tests: HasCpuid/CpuidQuery answered from a table
// instead of the CPUID instruction. Leaves not in the table read as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpuid/cpuid_access.h"

// No leaves, CPUID present.
void FakeCpuReset();
void FakeCpuSetPresent(bool present);
void FakeCpuSetLeaf(uint32_t leaf, CpuidRegs regs);

// Loads the sub-leaf 0 lines of a raw dump as `cpuid -1 -r` prints it
// ("   0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... edx=0x..."). Returns
// the number of leaves loaded.
int FakeCpuLoadDump(const std::string& dumpText);

// The leaves queried since the last reset, in order.
const std::vector<uint32_t>& FakeCpuQueries();
