// Changes of the flag word that the memory benchmark shares with its worker.
#include "memory/mem_shared.h"

void ClearWorkerStatus() { MemTestShared.status.store(0, std::memory_order_relaxed); }

void RaiseWorkerStatus(uint32_t flag) { MemTestShared.status.fetch_or(flag, std::memory_order_release); }
