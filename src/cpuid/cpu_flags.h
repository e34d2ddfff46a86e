// The "vomode" command: eleven processor properties as one bit mask.
#pragma once

// The mask, 0 to 2047, or -1 when the processor has no CPUID.
long CpuFlagsMask();

// Writes "cpuflags=%ld\n" (or the no-CPUID error) to standard output.
void CpuFlags();
