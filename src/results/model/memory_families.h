// The memory benchmark's families of passes, in the order it runs them:
// the one list that the line forms, the stream's steps, the charts of
// repetitions and the hosts' progress are made from. Each family prints
// its passes kMemoryRepetitions times, then an empty line.
#pragma once

#include <cstddef>

namespace marnoscope::results {

inline constexpr int kMemoryRepetitions = 4;

struct MemoryPass {
  const char* figure;   // the line's key: "MEM.General t1", "2t1"
  const char* pattern;  // its line, as the line patterns read it
  const char* label;    // the pass as a chart of the family shows it
};

struct MemoryFamily {
  const char* name;     // what its lines begin with: "MEM.General", "2t"
  const char* stage;    // what the progress calls it: "General passes"
  double seconds;       // its usual duration on a desktop (for the progress estimate)
  bool parallel;        // two threads: each line has the caller's time and the worker's
  MemoryPass passes[4];
  size_t passCount;
};

extern const MemoryFamily kMemoryFamilies[];
extern const size_t kMemoryFamilyCount;

}  // namespace marnoscope::results
