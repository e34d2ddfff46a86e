// The recording flag-word changes. A slot is taken with one relaxed atomic
// add, so the recording adds no ordering between threads that the code
// under test lacks. Only the calling thread clears the word and only the
// running worker raises a flag, so the value after a raise is known before
// it is made.
#include "fakes/recording_status.h"

#include <atomic>

#include "fakes/recording_clock.h"
#include "memory/mem_shared.h"

namespace {

const int kSlots = 64;
StatusChange slots[kSlots];
std::atomic<int> used{0};

void Note(uint32_t value) {
  int slot = used.fetch_add(1, std::memory_order_relaxed);
  if (slot < kSlots) slots[slot] = {RecordingClockThread(), value};
}

}  // namespace

void ClearWorkerStatus() {
  Note(0);
  MemTestShared.status.store(0, std::memory_order_relaxed);
}

void RaiseWorkerStatus(uint32_t flag) {
  Note(MemTestShared.status.load(std::memory_order_relaxed) | flag);
  MemTestShared.status.fetch_or(flag, std::memory_order_release);
}

void RecordingStatusReset() { used.store(0, std::memory_order_relaxed); }

std::vector<StatusChange> RecordingStatusLog() {
  int count = used.load(std::memory_order_relaxed);
  if (count > kSlots) count = kSlots;
  return std::vector<StatusChange>(slots, slots + count);
}
