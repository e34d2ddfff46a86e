// The time-stamp counter test: what RDTSC reports for almost no work.
#include "timing/time_test.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/report.h"
#include "platform/own_files.h"

namespace {

const int kPasses = 10;
const int kFirstPassWithStores = 6;

// Two RDTSC instructions with one store of the first reading (low half,
// then high half) between them; the second reading is stored after. The
// readings live in memory, so the stores between the instructions are real.
inline void ReadPair(uint64_t* a, uint64_t* b) {
  asm volatile(
      "rdtsc\n\t"
      "movl %%eax, (%0)\n\t"
      "movl %%edx, 4(%0)\n\t"
      "rdtsc\n\t"
      "movl %%eax, (%1)\n\t"
      "movl %%edx, 4(%1)"
      :
      : "r"(a), "r"(b)
      : "eax", "edx", "memory");
}

// The same with eleven stores of the first reading into the same variable
// between the two instructions.
inline void ReadPairAcrossStores(uint64_t* a, uint64_t* b) {
  asm volatile(
      "rdtsc\n\t"
      ".rept 11\n\t"
      "movl %%eax, (%0)\n\t"
      "movl %%edx, 4(%0)\n\t"
      ".endr\n\t"
      "rdtsc\n\t"
      "movl %%eax, (%1)\n\t"
      "movl %%edx, 4(%1)"
      :
      : "r"(a), "r"(b)
      : "eax", "edx", "memory");
}

}  // namespace

void TimeTest1() {
  FILE* file = CreateReportFile("Marnoscope.txt");
  if (!file) {
    fprintf(stderr, "ERROR. Unable to open Marnoscope.txt: %s\n", strerror(errno));
    return;
  }
  uint64_t a = 0;
  uint64_t b = 0;
  for (int pass = 1; pass <= kPasses; ++pass) {
    ReadPair(&a, &b);
    int32_t elap1 = TscElapsed(b, a);
    if (pass >= kFirstPassWithStores) ReadPairAcrossStores(&a, &b);
    int32_t elap2 = TscElapsed(b, a);
    WriteReport(file, "Pass #%ld, Elap1=%ld  Elap2=%ld\n", long(pass), long(elap1), long(elap2));
  }
  fclose(file);
}
