// The memory benchmark in Marnoscope.dll under Wine.
#include <gtest/gtest.h>

#include "support/memspeed_lines.h"
#include "support/test_support.h"

class MemspeedDllTest : public WineTest {};

TEST_F(MemspeedDllTest, FullRunLeavesTheWholeSequenceInTheFile) {
  CommandResult dll = RunDll("memspeed -o m.txt");
  ASSERT_EQ(dll.exitCode, 0) << dll.err;
  EXPECT_EQ(dll.out, "");
  std::string text = WithoutCarriageReturns(ReadWholeFile("m.txt"));
  EXPECT_EQ(MemSpeedMismatch(text, false), "") << text;
}

TEST(MemspeedDllCode, PassesUseNoVectorRegisters) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  // The 32-bit routines (MemSpeed, its families where they were not
  // inlined, the parallel runs and the workers): 64-bit words are read as
  // pairs of 32-bit scalar reads; no instruction names an MMX or SSE
  // register.
  std::string dis = MemoryRoutinesDisassembly("i686-w64-mingw32-objdump", MARNOSCOPE_DLL);
  for (const std::string& line : SplitLines(dis))
    for (const char* name : {"%xmm", "%ymm", "%zmm", "%mm"})
      EXPECT_EQ(line.find(name), std::string::npos) << line;
}
