// Worker threads for the Linux platform layer: POSIX threads with the
// default attributes (normal priority, the default stack).
#include "platform/worker_thread.h"

#include <pthread.h>

#include <cstdlib>

namespace {

struct ThreadStart {
  LPTHREAD_START_ROUTINE procedure;
  LPVOID parameter;
};

void* RunProcedure(void* start) {
  ThreadStart run = *static_cast<ThreadStart*>(start);
  free(start);
  run.procedure(run.parameter);
  return nullptr;
}

}  // namespace

HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE procedure, LPVOID parameter) {
  ThreadStart* start = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
  if (start == nullptr) return nullptr;
  *start = ThreadStart{procedure, parameter};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunProcedure, start) != 0) {
    free(start);
    return nullptr;
  }
  static_assert(sizeof(pthread_t) <= sizeof(HANDLE), "a thread fits in a handle");
  return reinterpret_cast<HANDLE>(thread);
}

void EndWorkerThread(HANDLE thread) {
  pthread_join(reinterpret_cast<pthread_t>(thread), nullptr);
}
