// The speed suite's fault guard, with stand-ins for benchmarks that fail.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "platform/guard.h"
#include "support/test_support.h"

namespace {

int* volatile nowhere = nullptr;

// In assembly, so that no sanitizer check stands in front of the fault.
void NullWrite() { asm volatile("movl $1, (%0)" : : "r"(nowhere) : "memory"); }

void DivideByZero() {
  int dividend = 7, divisor = 0;
  // cltd extends the sign of eax into edx, which idivl needs for its 64-bit dividend; the zero
  // divisor then makes the processor fault, and Linux delivers that as SIGFPE.
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx", "cc");
}

void IllegalInstruction() { asm volatile("ud2"); }

// This failure is a C++ exception and raises no signal, so the guard has to handle both kinds.
void Throw() { throw std::runtime_error("benchmark failed"); }

// Each call holds at least 4096 bytes of stack. The volatile frame is read after the inner call
// returns, so the recursion cannot be turned into a loop that uses no stack.
int Overflow(int depth) {
  volatile char frame[4096];
  frame[depth % 4096] = 1;
  if (depth == 1 << 30) return 0;  // never reached: the stack ends first
  return Overflow(depth + 1) + frame[0];
}
void StackOverflow() { Overflow(0); }

// Stand-ins: a line, the failure, a line that must never appear.
#define STAND_IN(name, failure)        \
  void name(FILE* stream) {            \
    fputs(#name " before\n", stream);  \
    failure();                         \
    fputs(#name " after\n", stream);   \
  }
STAND_IN(NullWriteBench, NullWrite)
STAND_IN(DivideByZeroBench, DivideByZero)
STAND_IN(IllegalInstructionBench, IllegalInstruction)
STAND_IN(ThrowBench, Throw)
STAND_IN(StackOverflowBench, StackOverflow)

void FailAtOnce(FILE*) { NullWrite(); }
void Healthy(FILE* stream) { fputs("healthy\n", stream); }

// Takes the stream's position as the size, so it must be called while the stream still stands at
// the end of what was written.
std::string Contents(FILE* stream) {
  fflush(stream);
  long size = ftell(stream);
  std::string text(size_t(size), '\0');
  rewind(stream);
  size_t got = fread(&text[0], 1, text.size(), stream);
  text.resize(got);
  return text;
}

void (*const kFailing[])(FILE*) = {NullWriteBench, DivideByZeroBench, IllegalInstructionBench,
                                   ThrowBench};

}  // namespace

TEST(Guard, EachFailureEndsOnlyItsBenchmark) {
  const char* names[] = {"NullWriteBench", "DivideByZeroBench", "IllegalInstructionBench", "ThrowBench"};
  for (int i = 0; i < 4; ++i) {
    FILE* stream = tmpfile();
    // Without buffering, the line before the failure is already in the file when the failure
    // comes.
    setvbuf(stream, nullptr, _IONBF, 0);
    EXPECT_FALSE(RunGuarded(kFailing[i], stream)) << names[i];
    EXPECT_TRUE(RunGuarded(Healthy, stream));
    EXPECT_EQ(Contents(stream), std::string(names[i]) + " before\nhealthy\n");
    fclose(stream);
  }
}

TEST(Guard, FourFailuresInARowStillReturn) {
  FILE* stream = tmpfile();
  setvbuf(stream, nullptr, _IONBF, 0);
  for (auto* bench : kFailing) EXPECT_FALSE(RunGuarded(bench, stream));
  EXPECT_FALSE(RunGuarded(FailAtOnce, stream));  // a failure before any line leaves no trace
  EXPECT_EQ(Contents(stream),
            "NullWriteBench before\nDivideByZeroBench before\nIllegalInstructionBench before\n"
            "ThrowBench before\n");
  fclose(stream);
}

TEST(Guard, CatchesAStackOverflow) {
  FILE* stream = tmpfile();
  // A handler for this fault cannot run on the exhausted stack, so it needs an alternate one.
  EXPECT_FALSE(RunGuarded(StackOverflowBench, stream));
  EXPECT_TRUE(RunGuarded(Healthy, stream));
  EXPECT_EQ(Contents(stream), "StackOverflowBench before\nhealthy\n");
  fclose(stream);
}

namespace {
void OwnHandler(int) {}
}  // namespace

TEST(Guard, RestoresThePreviousHandlers) {
  const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  struct sigaction own, saved[4];
  memset(&own, 0, sizeof own);
  own.sa_handler = OwnHandler;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(sigaction(signals[i], &own, &saved[i]), 0);

  stack_t stackBefore;
  // With a null first argument sigaltstack changes nothing and only reports the current setting.
  ASSERT_EQ(sigaltstack(nullptr, &stackBefore), 0);

  FILE* stream = tmpfile();
  // One failing and one healthy run, so that both ways out of the guard have to restore the
  // handlers.
  RunGuarded(NullWriteBench, stream);
  RunGuarded(Healthy, stream);
  fclose(stream);

  for (int i = 0; i < 4; ++i) {
    struct sigaction now;
    ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &OwnHandler) << "signal " << signals[i];
    // Puts back the handler that was there before the test, so later tests do not run with
    // OwnHandler.
    sigaction(signals[i], &saved[i], nullptr);
  }
  stack_t stackAfter;
  ASSERT_EQ(sigaltstack(nullptr, &stackAfter), 0);  // the guard's alternate stack is gone again
  EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
  EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
}
