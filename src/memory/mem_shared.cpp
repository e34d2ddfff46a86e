// The shared record of the memory benchmark.
#include "memory/mem_shared.h"

MemTestRecord MemTestShared;
