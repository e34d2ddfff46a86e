// The entry on POSIX: the command line's bytes as they are.
#include "system/entry.h"

int main(int argc, char** argv) { return ReportMain(argc, argv); }
