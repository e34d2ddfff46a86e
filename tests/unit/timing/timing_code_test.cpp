// The machine code of the timed routines in libmarnoscope.so: the CPU loop
// makes scalar 32-bit loads in ascending order, and nothing but the stores
// of the first reading lies between two RDTSC instructions.
#include <gtest/gtest.h>

#include "support/prerequisite.h"
#include "support/timing_checks.h"

TEST(TimingCode, CpuSpeedSweepsAreScalarThirtyTwoBitLoads) {
  std::vector<Instruction> code = Disassemble("objdump", MARNOSCOPE_LIB, "_Z8CpuSpeedP8_IO_FILE");
  ExpectNoVectorRegisters(code);
  // The sanitizers add their own checks to every load: only the plain
  // build's sweeps are the loads alone.
#if !MARNOSCOPE_SANITIZED
  ExpectScalarSweepsOfCpuSpeed(code);
#endif
}

TEST(TimingCode, TimeTest1ReadingPairsHoldOnlyTheStores) {
  ExpectReadingPairsOfTimeTest1(Disassemble("objdump", MARNOSCOPE_LIB, "_Z9TimeTest1v"));
}
