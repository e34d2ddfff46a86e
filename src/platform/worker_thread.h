// Worker threads: started with normal priority and the default stack, the
// procedure taking one pointer; waited for at their end, so that no thread
// runs the library's code after the routine that started it has returned
// (a host may unload the library right after WinStart).
#pragma once

#include "platform/win32.h"

// Starts procedure(parameter) on a new thread, running at once. Returns the
// thread, or nullptr when it could not be started.
HANDLE StartWorkerThread(LPTHREAD_START_ROUTINE procedure, LPVOID parameter);

// Waits until the thread has ended, then releases what was kept of it.
void EndWorkerThread(HANDLE thread);
