// The recording tick clock. Sleep gives up the processor but returns at
// once, so a thread that sleeps instead of waiting for a flag shows in the
// readings. Each reading takes a slot with one relaxed atomic add, so the
// clock adds no ordering between threads that the code under test lacks.
#include "fakes/recording_clock.h"

#include <sched.h>

#include <atomic>

#include "memory/mem_shared.h"
#include "platform/win32.h"

namespace {

const int kSlots = 1 << 14;
ClockReading slots[kSlots];
std::atomic<int> used{0};
std::atomic<int> threadsSeen{0};

thread_local int thisThread = -1;
thread_local uint32_t now = 0;
thread_local uint32_t readings = 0;
thread_local int64_t nextStep = -1;

int ThisThread() {
  if (thisThread < 0) {
    thisThread = threadsSeen.fetch_add(1, std::memory_order_relaxed);
    now = 1000000u * uint32_t(thisThread + 1);
  }
  return thisThread;
}

}  // namespace

DWORD GetTickCount() {
  int thread = ThisThread();
  uint32_t value = now;
  if (nextStep >= 0) {
    now += uint32_t(nextStep);
    nextStep = -1;
  } else {
    now += 1000u * uint32_t(thread + 1) + readings;
  }
  ++readings;
  int slot = used.fetch_add(1, std::memory_order_relaxed);
  if (slot < kSlots)
    slots[slot] = {thread, MemTestShared.status.load(std::memory_order_relaxed), value};
  return value;
}

void Sleep(DWORD) { sched_yield(); }

void RecordingClockReset(uint32_t firstStep) {
  ThisThread();
  used.store(0, std::memory_order_relaxed);
  nextStep = firstStep;
}

int RecordingClockThread() { return ThisThread(); }

std::vector<ClockReading> RecordingClockLog() {
  int count = used.load(std::memory_order_relaxed);
  if (count > kSlots) count = kSlots;
  return std::vector<ClockReading>(slots, slots + count);
}
