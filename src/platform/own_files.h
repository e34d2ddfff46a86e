// Files that the probe creates under fixed names in the current directory:
// the file benchmark's scratch file and "Marnoscope.txt". The probe often
// runs as root, in directories that other users can write to, so on Linux
// neither is ever opened through a link that is already there, nor is
// anything written into a file that the call did not just create.
#pragma once

#include <cstdio>

// Opens the scratch file `name` for binary writing (mode "wb"), creating it
// exclusively where names can be planted: any entry already there under
// that name, a link included, makes the open fail (null), and the attempt
// does not count.
FILE* CreateScratchStream(const char* name);

// Opens the report file `name` for text writing, replacing whatever was
// there: an old entry is removed and a new file of our own is created in
// its place. Null, with errno saying why, when the name cannot be had (a
// directory of that name, a directory we may not write, or an entry that
// another process planted between the removal and the creation).
FILE* CreateReportFile(const char* name);
