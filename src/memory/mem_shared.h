// The record that the memory benchmark shares with its worker thread.
#pragma once

#include <atomic>
#include <cstdint>

// Bits of MemTestRecord::status.
const uint32_t kWorkerStarted = 1;
const uint32_t kWorkerFinished = 2;

struct MemTestRecord {
  // The worker's four pass times in ms. Written before the worker's release
  // OR of kWorkerFinished, read only after the acquire read that sees it.
  int32_t workerTimes[4];
  int32_t elementCount;  // 32-bit elements in the buffer
  int32_t byteSize;      // bytes in the buffer
  // The worker ORs in its flags (release); the calling thread reads them
  // (acquire) and clears the word only while no worker runs.
  std::atomic<uint32_t> status;
};

// One per process, in static storage: all zero at start.
extern MemTestRecord MemTestShared;

// Every change of the flag word goes through these two, which live in a
// file of their own (worker_status.cpp), so that a test can link versions
// in their place that note each change where it is made.
//
// The calling thread clears the word, only while no worker runs.
void ClearWorkerStatus();
// A worker ORs in one of its flags, with release order.
void RaiseWorkerStatus(uint32_t flag);
