// The file benchmark: how fast the file system of the current directory
// creates, writes, closes and deletes a small scratch file.
#pragma once

#include <cstdio>

// Twelve lines, four each of "FILE.t1 %d %d\n", "FILE.t2 %d %d\n" and
// "FILE.t3 %d %d\n": elapsed milliseconds and files churned.
void FileSpeed(FILE* stream);
