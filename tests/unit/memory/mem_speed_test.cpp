// The memory benchmark called directly, as the speed suite calls it.
#include <gtest/gtest.h>

#include <cstdio>

#include "memory/mem_shared.h"
#include "memory/mem_speed.h"
#include "support/memspeed_lines.h"

namespace {

// Runs the memory benchmark in reduced form into a temporary file, checks the text it wrote, then
// looks at the state it left in MemTestShared.
std::string RunToText(int reduced) {
  FILE* stream = tmpfile();
  MemSpeed(stream, reduced);
  std::string text;
  rewind(stream);
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
  fclose(stream);
  return text;
}

}  // namespace

TEST(MemSpeed, ReducedRunWritesItsLineSequence) {
  std::string text = RunToText(1);
  EXPECT_EQ(MemSpeedMismatch(text, true), "") << text;
  EXPECT_EQ(MemTestShared.byteSize, 209715200);
  // 209715200 bytes over 52428800 elements makes 4 bytes for each element.
  EXPECT_EQ(MemTestShared.elementCount, 52428800);
  EXPECT_EQ(MemTestShared.status.load(), 3u) << "worker B finished";
}
