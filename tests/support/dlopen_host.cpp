// dlopen_host [--no-unload] LIBRARY TEXT...: a host that loads the library
// with dlopen, calls WinStart once with each TEXT, unloads the library with
// dlclose and then ends at once with _exit, so no exit handler of the
// process writes anything for it. With --no-unload it ends with _exit right
// after the last call, without unloading: what the library's files hold
// then, the calls themselves wrote. Exit status 0, or 2 to 4 when loading
// or unloading failed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

typedef void (*WinStartEntry)(void*, void*, char*, int);

int main(int argc, char** argv) {
  int first = 1;
  bool unload = true;
  if (argc > 1 && strcmp(argv[1], "--no-unload") == 0) {
    unload = false;
    ++first;
  }
  if (argc <= first) {
    fputs("usage: dlopen_host [--no-unload] LIBRARY TEXT...\n", stderr);
    return 2;
  }
  const char* path = argv[first];
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  WinStartEntry winStart = reinterpret_cast<WinStartEntry>(dlsym(library, "WinStart"));
  if (winStart == nullptr) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 2;
  }
  for (int i = first + 1; i < argc; ++i) winStart(nullptr, nullptr, argv[i], 1);
  if (!unload) {
    fflush(stdout);
    _exit(0);
  }
  if (dlclose(library) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 3;
  }
  if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    fputs("the library is still loaded after dlclose\n", stderr);
    _exit(4);
  }
  fflush(stdout);
  _exit(0);
}
