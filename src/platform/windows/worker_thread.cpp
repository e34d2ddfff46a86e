// Worker threads on Windows: CreateThread with the default security, stack
// size and priority, running at once.
#include "platform/worker_thread.h"

HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE procedure, LPVOID parameter) {
  return CreateThread(nullptr, 0, procedure, parameter, 0, nullptr);
}

void EndWorkerThread(HANDLE thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
