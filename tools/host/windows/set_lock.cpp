// The lock of a machine's folder on Windows (set_lock.h).
#include "host/windows/set_lock.h"

#include <windows.h>

#include <algorithm>

#include "host/windows/windows_platform.h"

namespace {

HANDLE gLock = INVALID_HANDLE_VALUE;

// What the holder wrote, once it has written its three lines or two seconds
// have passed (it writes them as soon as it has the lock). False where the
// file is gone: its holder has ended.
bool HolderText(const std::string& path, std::string* text) {
  for (int tries = 0; tries < 100; ++tries) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) n = 0;
    CloseHandle(file);
    text->assign(buffer, n);
    if (std::count(text->begin(), text->end(), '\n') >= 3) break;
    Sleep(20);
  }
  return true;
}

}  // namespace

SetLock TakeSetLock(const std::string& path, const std::string& holder, std::string* text) {
  DWORD error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A link of that name is opened as itself (and goes as the handle
    // closes), never followed. The runs' child processes inherit the
    // handle: a run whose host was killed holds the lock until it ends.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                              OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        if (HolderText(path, text)) return SetLock::kHeld;
        continue;  // its holder has just ended
      }
      // A lock file whose holder is ending: deleted as its handle closes.
      if (error == ERROR_ACCESS_DENIED) {
        Sleep(20);
        continue;
      }
      break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
      CloseHandle(file);
      *text = "a link, which the lock is never taken through";
      return SetLock::kFailed;
    }
    DWORD written = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file) ||
        !WriteFile(file, holder.data(), DWORD(holder.size()), &written, nullptr) || written != holder.size()) {
      error = GetLastError();
      CloseHandle(file);
      *text = "cannot write: " + SystemMessage(error);
      return SetLock::kFailed;
    }
    gLock = file;
    return SetLock::kTaken;
  }
  *text = SystemMessage(error);
  return SetLock::kFailed;
}

void ReleaseSetLock() {
  if (gLock == INVALID_HANDLE_VALUE) return;
  CloseHandle(gLock);
  gLock = INVALID_HANDLE_VALUE;
}
