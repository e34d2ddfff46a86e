// Fault guard on Linux: while a guarded benchmark runs, handlers for
// SIGSEGV, SIGBUS, SIGFPE and SIGILL run on an alternate stack (so that a
// stack overflow is caught too) and jump back to the guard with siglongjmp.
// The previous handlers and alternate stack are restored afterwards.
#include "platform/guard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
const int kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

thread_local sigjmp_buf* guardJump = nullptr;

void OnFault(int signal, siginfo_t*, void*) {
  if (guardJump) siglongjmp(*guardJump, signal);
  // A fault on a thread that is not guarded: die of it as usual.
  struct sigaction fallback;
  memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// The jump target lives in a frame of its own, so that no local of
// RunGuarded is live across the siglongjmp.
__attribute__((noinline)) bool RunToEndOrFault(void (*benchmark)(FILE*), FILE* stream) {
  volatile bool completed = false;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 1) == 0) {
    guardJump = &jump;
    try {
      benchmark(stream);
      completed = true;
    } catch (...) {
    }
  }
  guardJump = nullptr;
  return completed;
}

}  // namespace

bool RunGuarded(void (*benchmark)(FILE*), FILE* stream) {
  const size_t stackSize = 64 * 1024;
  void* altStack = malloc(stackSize);
  stack_t ownStack, previousStack;
  bool haveStack = false;
  if (altStack) {
    ownStack.ss_sp = altStack;
    ownStack.ss_size = stackSize;
    ownStack.ss_flags = 0;
    haveStack = sigaltstack(&ownStack, &previousStack) == 0;
  }

  struct sigaction handler, previous[kSignalCount];
  memset(&handler, 0, sizeof handler);
  handler.sa_sigaction = OnFault;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &handler, &previous[i]);

  bool completed = RunToEndOrFault(benchmark, stream);

  for (int i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &previous[i], nullptr);
  if (haveStack) sigaltstack(&previousStack, nullptr);
  free(altStack);
  return completed;
}
