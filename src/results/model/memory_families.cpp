// The memory benchmark's families of passes (memory_families.h).
#include "results/model/memory_families.h"

namespace marnoscope::results {

// Holds the memory benchmark's passes as a constant table, for other code to loop over in run
// order. The last number of a row says how many of its four pass slots are filled and is kept by
// hand: "2t" fills three, so its fourth slot holds null pointers and a loop must stop at
// passCount. Rows marked parallel have two %d in their pattern, for two times on a line; the
// others have one.
const MemoryFamily kMemoryFamilies[] = {
    {"MEM.General", "General passes", 1.9, false,
     {{"MEM.General t1", "MEM.General t1=%d", "t1"},
      {"MEM.General t2", "MEM.General t2=%d", "t2"},
      {"MEM.General t3", "MEM.General t3=%d", "t3"},
      {"MEM.General t4", "MEM.General t4=%d", "t4"}},
     4},
    {"2t", "2-lane passes", 0.2, false,
     {{"2t1", "2t1=%d", "2t1"}, {"2t2", "2t2=%d", "2t2"}, {"2t3", "2t3=%d", "2t3"}},
     3},
    {"MEM.SeqLong", "SeqLong passes", 0.2, false,
     {{"MEM.SeqLong t1", "MEM.SeqLong t1=%d", "t1"},
      {"MEM.SeqLong t2", "MEM.SeqLong t2=%d", "t2"},
      {"MEM.SeqLong t3", "MEM.SeqLong t3=%d", "t3"}},
     3},
    {"8t1", "8-lane passes", 0.07, false, {{"8t1", "8t1=%d", "8t1"}}, 1},
    {"MEM.Seq16", "Seq16 passes", 0.07, false, {{"MEM.Seq16", "MEM.Seq16 %d", "Seq16"}}, 1},
    {"MEM.Seq64", "Seq64 passes", 0.07, false, {{"MEM.Seq64", "MEM.Seq64 %d", "Seq64"}}, 1},
    {"i64kt1", "i64kt1 passes", 0.07, false, {{"i64kt1", "i64kt1=%d", "i64kt1"}}, 1},
    {"i64.4t1", "i64.4t1 passes", 0.06, false, {{"i64.4t1", "i64.4t1=%d", "i64.4t1"}}, 1},
    {"MEM.ParaSep64.4A", "ParaSep64.4A run", 0.08, true,
     {{"MEM.ParaSep64.4A", "MEM.ParaSep64.4A %d %d", "own"}}, 1},
    {"MEM.Para64.4B", "Para64.4B run", 0.05, true, {{"MEM.Para64.4B", "MEM.Para64.4B %d %d", "own"}}, 1},
};
// Worked out from the array, so a new row needs no second edit.
const size_t kMemoryFamilyCount = sizeof kMemoryFamilies / sizeof kMemoryFamilies[0];

}  // namespace marnoscope::results
