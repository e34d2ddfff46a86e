// Fault guard on Windows. mingw has no __try, so a vectored exception
// handler catches processor faults raised on the guarded thread: it does not
// jump out of the handler itself, but lets the system resume the thread in
// GuardResume, which then longjmps back to the guard with the C runtime's
// own unwinding of the exception-handler chain.
#include "platform/guard.h"

#include <csetjmp>

#include "platform/win32.h"

namespace {

jmp_buf* volatile guardJump = nullptr;
volatile DWORD guardedThread = 0;

bool IsProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      return false;
  }
}

void GuardResume() { longjmp(*guardJump, 1); }

LONG CALLBACK OnException(PEXCEPTION_POINTERS info) {
  if (!guardJump || GetCurrentThreadId() != guardedThread) return EXCEPTION_CONTINUE_SEARCH;
  if (!IsProcessorFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = info->ContextRecord;
#if defined(_M_IX86) || defined(__i386__)
  // Resume in GuardResume as if it had been called: a return address slot
  // on the stack, 16-byte alignment for the call.
  DWORD sp = (context->Esp - 64) & ~DWORD(15);
  sp -= 4;
  *reinterpret_cast<DWORD*>(sp) = 0;
  context->Esp = sp;
  context->Eip = reinterpret_cast<DWORD>(&GuardResume);
#else
  DWORD64 sp = (context->Rsp - 128) & ~DWORD64(15);
  sp -= 8;
  *reinterpret_cast<DWORD64*>(sp) = 0;
  context->Rsp = sp;
  context->Rip = reinterpret_cast<DWORD64>(&GuardResume);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The jump target lives in a frame of its own, so that no local of
// RunGuarded is live across the longjmp.
__attribute__((noinline)) bool RunToEndOrFault(void (*benchmark)(FILE*), FILE* stream) {
  volatile bool completed = false;
  jmp_buf jump;
  if (setjmp(jump) == 0) {
    guardedThread = GetCurrentThreadId();
    guardJump = &jump;
    try {
      benchmark(stream);
      completed = true;
    } catch (...) {
    }
  }
  guardJump = nullptr;
  guardedThread = 0;
  return completed;
}

}  // namespace

bool RunGuarded(void (*benchmark)(FILE*), FILE* stream) {
  PVOID handler = AddVectoredExceptionHandler(1, OnException);
  bool completed = RunToEndOrFault(benchmark, stream);
  if (handler) RemoveVectoredExceptionHandler(handler);
  return completed;
}
