// Test-only Windows program (never shipped): runs the fault guard with
// benchmarks that fail, so that the Wine tests can watch the guard catch
// processor faults and exceptions on Windows. Prints one line per call.
#include <cstdio>
#include <stdexcept>

#include "platform/guard.h"

namespace {

int* volatile nowhere = nullptr;

void NullWrite(FILE* stream) {
  fputs("null-write before\n", stream);
  asm volatile("movl $1, (%0)" : : "r"(nowhere) : "memory");
  fputs("null-write after\n", stream);
}

void DivideByZero(FILE* stream) {
  fputs("divide before\n", stream);
  int dividend = 7, divisor = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx", "cc");
  fputs("divide after\n", stream);
}

void IllegalInstruction(FILE* stream) {
  fputs("illegal before\n", stream);
  asm volatile("ud2");
  fputs("illegal after\n", stream);
}

void Throw(FILE* stream) {
  fputs("throw before\n", stream);
  throw std::runtime_error("benchmark failed");
}

void Healthy(FILE* stream) { fputs("healthy\n", stream); }

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  void (*const benches[])(FILE*) = {NullWrite, Healthy, DivideByZero, IllegalInstruction, Throw, Healthy};
  for (auto* bench : benches) printf("returned %d\n", RunGuarded(bench, stdout) ? 1 : 0);
  puts("done");
  return 0;
}
