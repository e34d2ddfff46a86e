// The raw volume benchmark: unbuffered reads straight from the volume that
// holds the current directory.
#pragma once

#include <cstdio>

// Five lines, "IO.RandomShortSmallWait", "IO.SeqBigWait", "IO.SeqBigWaitGap",
// "IO.RandomLongSmallWait" and "IO.SeqBigQueue" (the last two only on a
// volume of 12 GiB or more), or "IO.t1 FAIL gle=%d\n" when the volume
// cannot be opened.
void IoSpeed(FILE* stream);
