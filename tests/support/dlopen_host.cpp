// dlopen_host LIBRARY TEXT...: a host that loads the library with dlopen,
// calls WinStart once with each TEXT, unloads the library with dlclose and
// then ends at once with _exit, so no exit handler of the process writes
// anything for it: what the library's files hold then, they got by the
// unload. Exit status 0, or 2 to 4 when loading or unloading failed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

typedef void (*WinStartEntry)(void*, void*, char*, int);

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: dlopen_host LIBRARY TEXT...\n", stderr);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  WinStartEntry winStart = reinterpret_cast<WinStartEntry>(dlsym(library, "WinStart"));
  if (winStart == nullptr) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 2;
  }
  for (int i = 2; i < argc; ++i) winStart(nullptr, nullptr, argv[i], 1);
  if (dlclose(library) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 3;
  }
  if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    fputs("the library is still loaded after dlclose\n", stderr);
    _exit(4);
  }
  fflush(stdout);
  _exit(0);
}
