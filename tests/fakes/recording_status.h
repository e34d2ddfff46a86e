// Changes of the memory benchmark's flag word, noted where they are made.
// Linked in place of worker_status.cpp, next to the recording clock (whose
// thread numbers it shares): each change is noted by the thread that makes
// it, before the change itself, so that whoever sees the change also sees
// the note.
#pragma once

#include <cstdint>
#include <vector>

struct StatusChange {
  int thread;      // numbered as the recording clock numbers threads
  uint32_t value;  // the flag word after the change
};

// Forgets the changes so far.
void RecordingStatusReset();

// The changes since the last reset, in the order they were made.
std::vector<StatusChange> RecordingStatusLog();
