// marnoscope.exe: the Windows console host of Marnoscope.dll. rundll32 is a
// windowed program, so the lines that the probe writes to standard output
// show nowhere when it is started from a console; this host loads the DLL
// that lies beside it and calls WinStart as rundll32 does (the arguments
// joined with single blanks, no window, show flag 1), on a console.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host_usage.h"

namespace {

using WinStartProc = void(CALLBACK*)(HWND, HINSTANCE, LPSTR, int);

// The DLL beside this program, by its full path: the DLL search order is
// never asked, so no Marnoscope.dll in the current directory or on PATH is
// picked up in its place.
std::string DllBesideProgram() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "Marnoscope.dll";
  std::string dir(path, length);
  size_t slash = dir.find_last_of("\\/");
  dir.erase(slash == std::string::npos ? 0 : slash + 1);
  return dir + "Marnoscope.dll";
}

std::string SystemMessage(DWORD code) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                   text[n - 1] == '.'))
    text[--n] = '\0';
  std::string message = n > 0 ? std::string(text) : "error " + std::to_string(code);
  size_t insert = message.find("%1");  // some messages expect the file name
  if (insert != std::string::npos) message.replace(insert, 2, "this file");
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("usage: marnoscope [COMMAND] [-o FILE]\n\n%s\n"
           "  --help      this text\n"
           "  --version   the version\n",
           kHostCommands);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("marnoscope %s\n", MARNOSCOPE_VERSION);
    return 0;
  }

  std::string dllPath = DllBesideProgram();
  HMODULE dll = LoadLibraryExA(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) {
    DWORD code = GetLastError();
    fprintf(stderr, "marnoscope: cannot load %s (error %lu: %s)\n", dllPath.c_str(),
            static_cast<unsigned long>(code), SystemMessage(code).c_str());
    return 1;
  }
  auto winStart = reinterpret_cast<WinStartProc>(
      reinterpret_cast<void*>(GetProcAddress(dll, "WinStart")));
  if (!winStart) {
    fprintf(stderr, "marnoscope: %s is not Marnoscope.dll: it has no WinStart\n",
            dllPath.c_str());
    FreeLibrary(dll);
    return 1;
  }

  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  winStart(nullptr, nullptr, &text[0], 1);
  fflush(stdout);
  FreeLibrary(dll);
  return 0;
}
