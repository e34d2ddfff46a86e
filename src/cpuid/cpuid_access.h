// The only way subsystem code reaches the processor's CPUID instruction.
// Tests link their own HasCpuid/CpuidQuery in place of cpuid_access.cpp to
// play a processor we do not have.
#pragma once

#include <cstdint>

struct CpuidRegs {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

// True when the ID flag (bit 21) of EFLAGS can be toggled.
bool HasCpuid();

// CPUID with EAX = leaf and ECX = subLeaf. Only after HasCpuid() is true.
CpuidRegs CpuidQuery(uint32_t leaf, uint32_t subLeaf);
