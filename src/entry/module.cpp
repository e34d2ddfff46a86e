// The module-level objects: the application object, built at load and
// destroyed at unload, and the list of "-o" files. A file opened for "-o"
// stays open after WinStart returns; like the Windows C runtime at DLL
// unload, the module flushes and closes them when it is unloaded (dlclose or
// process exit), so buffered lines reach the disk.
#include "entry/module.h"

#include <vector>

#include "entry/app_frame.h"

namespace {

class MarnoscopeApp : public AppFrame {
 public:
  MarnoscopeApp() : AppFrame() {}
};

MarnoscopeApp theApp;

struct OpenFiles {
  std::vector<FILE*> files;
  ~OpenFiles() {
    for (FILE* f : files) fclose(f);
  }
};

OpenFiles& ModuleFiles() {
  static OpenFiles openFiles;
  return openFiles;
}

}  // namespace

void KeepOpenUntilUnload(FILE* stream) { ModuleFiles().files.push_back(stream); }
