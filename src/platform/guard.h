// The fault guard of the speed suite: runs one benchmark so that a C++
// exception or a processor fault (invalid memory access, integer division
// by zero, illegal instruction, bus error) raised on the calling thread ends
// only that benchmark. Nothing is written or reported.
#pragma once

#include <cstdio>

// Runs benchmark(stream). Returns true when it returned normally, false when
// a failure ended it.
bool RunGuarded(void (*benchmark)(FILE*), FILE* stream);
