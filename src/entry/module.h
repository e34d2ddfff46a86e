// What the library keeps from load to unload: the application object, and
// the files opened for "-o", which are flushed and closed at unload.
#pragma once

#include <cstdio>

// Hands a file opened for "-o" to the module, which closes it at unload.
void KeepOpenUntilUnload(FILE* stream);
