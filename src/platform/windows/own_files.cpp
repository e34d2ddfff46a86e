// Files under fixed names on Windows: opened as the C runtime opens them,
// "wb" and "wt", which create the file or empty the one that is there.
// Windows keeps this on purpose. Making a symbolic link there takes a
// privilege that ordinary users do not hold, and each user has a temporary
// directory of their own, so the planted link that the Linux layer guards
// against is not a thing another user can leave in the way. The old C
// runtime (msvcrt) also knows no exclusive "x" mode: asking for it would
// make every open fail.
#include "platform/own_files.h"

FILE* CreateScratchStream(const char* name) { return fopen(name, "wb"); }

FILE* CreateReportFile(const char* name) { return fopen(name, "wt"); }
