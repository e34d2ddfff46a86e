// Files under fixed names for the Linux platform layer: created exclusively
// (O_CREAT|O_EXCL, the "x" of glibc's fopen), which never follows a link,
// dangling or not, and never opens an existing file.
#include "platform/own_files.h"

#include <unistd.h>

#include <cerrno>

FILE* CreateScratchStream(const char* name) { return fopen(name, "wbxe"); }

FILE* CreateReportFile(const char* name) {
  // Removing the entry removes a planted link itself, never its target.
  int removeError = unlink(name) == 0 ? 0 : errno;
  FILE* file = fopen(name, "wxe");
  // When the entry could not be removed (a directory, say), that is the
  // reason to give, not that the name still exists.
  if (!file && errno == EEXIST && removeError != 0 && removeError != ENOENT) errno = removeError;
  return file;
}
