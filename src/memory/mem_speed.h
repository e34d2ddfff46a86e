// The memory benchmark: a 200 MiB buffer, a timed clear pass, families of
// timed passes and two parallel runs with a worker thread.
#pragma once

#include <cstdio>

// reduced 0: the full set (memspeed command); 1 or more: the reduced set of
// the speed suite, without the 2t, 8t1, Seq64, i64kt1 and i64.4t1 families.
void MemSpeed(FILE* stream, int reduced);
