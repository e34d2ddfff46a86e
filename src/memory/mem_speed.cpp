// The memory benchmark's clear pass and its eight families of passes, one
// function each, in the order of their lines.
//
// Every pass makes exactly the accesses it names: one scalar access of its
// width per element or word, ascending, with its own accumulators, one per
// lane. This file is built without the vectoriser and without loop
// distribution into library calls, and each accumulator is kept observable
// after its loop, so no pass is widened, merged or removed. Bounds are read
// into locals before the loops: a 32-bit store could alias the shared record,
// which would make the compiler reload the bound on every step.
#include "memory/mem_speed.h"

#include <cstdlib>

#include "common/rate.h"
#include "common/report.h"
#include "common/ticks.h"
#include "memory/buffer_views.h"
#include "memory/four_lane_pass.h"
#include "memory/keep_observable.h"
#include "memory/mem_shared.h"
#include "memory/parallel_runs.h"
#include "memory/random_index.h"
#include "platform/win32.h"

namespace {

// Clear pass: one 32-bit store of 0 per element.
void MemClear(FILE* stream, uint32_t* e, int32_t count, int32_t bytes) {
  DWORD clearStart = GetTickCount();
  for (int32_t k = 0; k < count; ++k) e[k] = 0;
  KeepStored(e);
  int32_t clear = TickDiff(GetTickCount(), clearStart);
  WriteReport(stream, "MEM.AllocClear %d (%d MB/sec)\n", clear, MegaBytesPerSecond(bytes, clear));
}

// General: one element per step. The index store makes element k hold k.
void MemGeneral(FILE* stream, uint32_t* e, int32_t count) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t[5];
    t[0] = GetTickCount();
    {
      uint32_t a = 0;
      for (int32_t k = 0; k < count; ++k) a |= e[k];
      KeepObservable(a);
    }
    t[1] = GetTickCount();
    for (int32_t k = 0; k < count; ++k) e[k] = uint32_t(k);
    KeepStored(e);
    t[2] = GetTickCount();
    {
      uint32_t s = 0;
      for (int32_t k = 0; k < count; ++k) s += e[k];
      KeepObservable(s);
    }
    t[3] = GetTickCount();
    {
      uint32_t s = 0;
      for (int32_t k = 0; k < count; ++k) s += e[MemRandomIndex(k, count)];
      KeepObservable(s);
    }
    t[4] = GetTickCount();
    WriteReport(stream,
                "MEM.General t1=%d\nMEM.General t2=%d\nMEM.General t3=%d\nMEM.General t4=%d\n",
                TickDiff(t[1], t[0]), TickDiff(t[2], t[1]), TickDiff(t[3], t[2]),
                TickDiff(t[4], t[3]));
  }
  WriteReport(stream, "\n");
}

// 2t: two elements per step, two lanes.
void Mem2t(FILE* stream, uint32_t* e, int32_t count) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t[4];
    t[0] = GetTickCount();
    {
      uint32_t a0 = 0, a1 = 0;
      for (int32_t k = 0; k < count; k += 2) {
        a0 |= e[k];
        a1 |= e[k + 1];
      }
      KeepObservable(a0);
      KeepObservable(a1);
    }
    t[1] = GetTickCount();
    for (int32_t k = 0; k < count; k += 2) {
      e[k] = uint32_t(k);
      e[k + 1] = uint32_t(k + 1);
    }
    KeepStored(e);
    t[2] = GetTickCount();
    {
      uint32_t s0 = 0, s1 = 0;
      for (int32_t k = 0; k < count; k += 2) {
        s0 += e[k];
        s1 += e[k + 1];
      }
      KeepObservable(s0);
      KeepObservable(s1);
    }
    t[3] = GetTickCount();
    WriteReport(stream, "2t1=%d\n2t2=%d\n2t3=%d\n", TickDiff(t[1], t[0]), TickDiff(t[2], t[1]),
                TickDiff(t[3], t[2]));
  }
  WriteReport(stream, "\n");
}

// SeqLong: four elements per step, four lanes.
void MemSeqLong(FILE* stream, uint32_t* e, int32_t count) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t[4];
    t[0] = GetTickCount();
    {
      uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
      for (int32_t k = 0; k < count; k += 4) {
        a0 |= e[k];
        a1 |= e[k + 1];
        a2 |= e[k + 2];
        a3 |= e[k + 3];
      }
      KeepObservable(a0);
      KeepObservable(a1);
      KeepObservable(a2);
      KeepObservable(a3);
    }
    t[1] = GetTickCount();
    for (int32_t k = 0; k < count; k += 4) {
      e[k] = uint32_t(k);
      e[k + 1] = uint32_t(k + 1);
      e[k + 2] = uint32_t(k + 2);
      e[k + 3] = uint32_t(k + 3);
    }
    KeepStored(e);
    t[2] = GetTickCount();
    {
      uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int32_t k = 0; k < count; k += 4) {
        s0 += e[k];
        s1 += e[k + 1];
        s2 += e[k + 2];
        s3 += e[k + 3];
      }
      KeepObservable(s0);
      KeepObservable(s1);
      KeepObservable(s2);
      KeepObservable(s3);
    }
    t[3] = GetTickCount();
    WriteReport(stream, "MEM.SeqLong t1=%d\nMEM.SeqLong t2=%d\nMEM.SeqLong t3=%d\n",
                TickDiff(t[1], t[0]), TickDiff(t[2], t[1]), TickDiff(t[3], t[2]));
  }
  WriteReport(stream, "\n");
}

// 8t1: eight elements per step, eight lanes.
void Mem8t1(FILE* stream, const uint32_t* e, int32_t count) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t0 = GetTickCount();
    uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    for (int32_t k = 0; k < count; k += 8) {
      a0 |= e[k];
      a1 |= e[k + 1];
      a2 |= e[k + 2];
      a3 |= e[k + 3];
      a4 |= e[k + 4];
      a5 |= e[k + 5];
      a6 |= e[k + 6];
      a7 |= e[k + 7];
    }
    KeepObservable(a0);
    KeepObservable(a1);
    KeepObservable(a2);
    KeepObservable(a3);
    KeepObservable(a4);
    KeepObservable(a5);
    KeepObservable(a6);
    KeepObservable(a7);
    DWORD t1 = GetTickCount();
    WriteReport(stream, "8t1=%d\n", TickDiff(t1, t0));
  }
  WriteReport(stream, "\n");
}

// Seq16: sixteen elements per step, sixteen lanes.
void MemSeq16(FILE* stream, const uint32_t* e, int32_t count) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t0 = GetTickCount();
    uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    uint32_t a8 = 0, a9 = 0, a10 = 0, a11 = 0, a12 = 0, a13 = 0, a14 = 0, a15 = 0;
    for (int32_t k = 0; k < count; k += 16) {
      a0 |= e[k];
      a1 |= e[k + 1];
      a2 |= e[k + 2];
      a3 |= e[k + 3];
      a4 |= e[k + 4];
      a5 |= e[k + 5];
      a6 |= e[k + 6];
      a7 |= e[k + 7];
      a8 |= e[k + 8];
      a9 |= e[k + 9];
      a10 |= e[k + 10];
      a11 |= e[k + 11];
      a12 |= e[k + 12];
      a13 |= e[k + 13];
      a14 |= e[k + 14];
      a15 |= e[k + 15];
    }
    KeepObservable(a0);
    KeepObservable(a1);
    KeepObservable(a2);
    KeepObservable(a3);
    KeepObservable(a4);
    KeepObservable(a5);
    KeepObservable(a6);
    KeepObservable(a7);
    KeepObservable(a8);
    KeepObservable(a9);
    KeepObservable(a10);
    KeepObservable(a11);
    KeepObservable(a12);
    KeepObservable(a13);
    KeepObservable(a14);
    KeepObservable(a15);
    DWORD t1 = GetTickCount();
    WriteReport(stream, "MEM.Seq16 %d\n", TickDiff(t1, t0));
  }
  WriteReport(stream, "\n");
}

// Seq64: one 64-bit word per step.
void MemSeq64(FILE* stream, const MemWord* w, int32_t words) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t0 = GetTickCount();
    uint64_t a = 0;
    for (int32_t k = 0; k < words; ++k) a |= w[k];
    KeepObservable(a);
    DWORD t1 = GetTickCount();
    WriteReport(stream, "MEM.Seq64 %d\n", TickDiff(t1, t0));
  }
  WriteReport(stream, "\n");
}

// i64kt1: a pointer walks the buffer one 64-bit word at a time.
void MemI64kt1(FILE* stream, const MemWord* w, int32_t bytes) {
  for (int rep = 0; rep < 4; ++rep) {
    DWORD t0 = GetTickCount();
    const MemWord* p = w;
    const MemWord* end = reinterpret_cast<const MemWord*>(reinterpret_cast<const char*>(w) + bytes);
    uint64_t x = 0;
    while (p < end) {
      x ^= *p;
      ++p;
    }
    KeepObservable(x);
    DWORD t1 = GetTickCount();
    WriteReport(stream, "i64kt1=%d\n", TickDiff(t1, t0));
  }
  WriteReport(stream, "\n");
}

// i64.4t1: four 64-bit words per step, four lanes: the same pass as the
// calling thread's in the parallel run A.
void MemI64x4t1(FILE* stream, const MemWord* w, int32_t words) {
  for (int rep = 0; rep < 4; ++rep) WriteReport(stream, "i64.4t1=%d\n", FourLanePass(w, words));
  WriteReport(stream, "\n");
}

}  // namespace

void MemSpeed(FILE* stream, int reduced) {
  const bool full = reduced < 1;
  MemTestShared.byteSize = 209715200;  // 200 MiB
  MemTestShared.elementCount = MemTestShared.byteSize / 4;

  // From the general heap, unlike the volume reads' buffers: this measures
  // what a program's heap gives it, and the pseudo-random pass is meant to
  // pay for the TLB misses of normal pages.
  uint32_t* e = static_cast<uint32_t*>(malloc(size_t(MemTestShared.byteSize)));
  if (e == nullptr) {
    WriteReport(stream, "ERROR. Unable to allocate memory");
    return;
  }
  const int32_t count = MemTestShared.elementCount;
  const int32_t words = MemTestShared.elementCount / 2;
  const int32_t bytes = MemTestShared.byteSize;
  const MemWord* w = reinterpret_cast<const MemWord*>(e);

  MemClear(stream, e, count, bytes);
  MemGeneral(stream, e, count);
  if (full) Mem2t(stream, e, count);
  MemSeqLong(stream, e, count);
  if (full) Mem8t1(stream, e, count);
  MemSeq16(stream, e, count);
  if (full) {
    MemSeq64(stream, w, words);
    MemI64kt1(stream, w, bytes);
    MemI64x4t1(stream, w, words);
  }

  MemParallelRuns(stream, e);
  // Worker B has set its finished flag and ended: nothing reads the buffer.
  free(e);
}
