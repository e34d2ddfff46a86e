// The worker thread procedures of the two parallel runs.
#pragma once

#include "platform/win32.h"

// Run A: four passes over the whole buffer. Run B: four passes over half
// the buffer's size, from one eighth of the way in. Both take the buffer's
// start address and return 0.
DWORD WINAPI MemWorkerA(LPVOID buffer);
DWORD WINAPI MemWorkerB(LPVOID buffer);
