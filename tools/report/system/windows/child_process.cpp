// gnuplot's process, its pipes and the threads on Windows.
#include "system/child_process.h"

#include <windows.h>

#include <string>

namespace {

// A folder of PATH that names a place of its own: "C:\..." or "\\server\...".
// A relative one would be taken from the current folder.
bool IsAbsoluteFolder(const std::wstring& folder) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (folder.size() >= 3 && folder[1] == L':' && slash(folder[2]))
    return (folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z');
  return folder.size() >= 2 && slash(folder[0]) && slash(folder[1]);
}

// gnuplot.exe in the first folder of PATH that holds one, named in full.
// CreateProcess left to search by itself would look in the program's folder
// and the current folder first, and run a gnuplot.exe that lies there
// (beside the result files, say) instead of the one on PATH.
std::wstring FindGnuplot() {
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return L"";
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", &path[0], size));
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    if (!IsAbsoluteFolder(folder)) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::wstring candidate = folder + L"gnuplot.exe";
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return L"";
}

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace

bool StartGnuplot(Child* child, std::string* error) {
  std::wstring program = FindGnuplot();
  if (program.empty()) return *error = GnuplotNotFound(), false;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in[2], out[2], err[2];  // [0] read end, [1] write end
  if (!CreatePipe(&in[0], &in[1], &inherit, 0)) return *error = "cannot create a pipe", false;
  if (!CreatePipe(&out[0], &out[1], &inherit, 0)) {
    CloseHandle(in[0]);
    CloseHandle(in[1]);
    return *error = "cannot create a pipe", false;
  }
  if (!CreatePipe(&err[0], &err[1], &inherit, 0)) {
    for (HANDLE h : {in[0], in[1], out[0], out[1]}) CloseHandle(h);
    return *error = "cannot create a pipe", false;
  }
  // Our ends stay ours.
  SetHandleInformation(in[1], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in[0];
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  std::wstring commandLine = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                nullptr, &startup, &process);
  DWORD code = GetLastError();
  CloseHandle(in[0]);
  CloseHandle(out[1]);
  CloseHandle(err[1]);
  child->input = FromHandle(in[1]);
  child->output = FromHandle(out[0]);
  child->messages = FromHandle(err[0]);
  if (!started) {
    CloseHandle(in[1]);
    CloseHandle(out[0]);
    CloseHandle(err[0]);
    *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? GnuplotNotFound()
                 : "cannot start gnuplot (error " + std::to_string(code) + ")";
    return false;
  }
  CloseHandle(process.hThread);
  child->process = FromHandle(process.hProcess);
  return true;
}

void WriteAll(Pipe pipe, const std::string& text) {
  HANDLE handle = AsHandle(pipe);
  size_t done = 0;
  DWORD n = 0;
  while (done < text.size() &&
         WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr))
    done += n;
}

void ReadAll(Pipe pipe, std::string* text) {
  HANDLE handle = AsHandle(pipe);
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) text->append(buffer, n);
}

void Close(Pipe pipe) { CloseHandle(AsHandle(pipe)); }

// (The mingw-w64 toolchain's win32 thread model has no std::thread.)
struct Worker::Thread {
  std::function<void()> body;
  HANDLE handle = nullptr;

  static DWORD WINAPI Start(void* self) {
    static_cast<Thread*>(self)->body();
    return 0;
  }
};

Worker::Worker(std::function<void()> body) : thread_(new Thread{std::move(body), nullptr}) {
  thread_->handle = CreateThread(nullptr, 0, &Thread::Start, thread_.get(), 0, nullptr);
}

Worker::~Worker() { Join(); }

bool Worker::Started() const { return thread_->handle != nullptr; }

void Worker::Join() {
  if (!thread_->handle) return;
  WaitForSingleObject(thread_->handle, INFINITE);
  CloseHandle(thread_->handle);
  thread_->handle = nullptr;
}

// The exit code, or -1 when the process could not be waited for.
int Wait(Child* child) {
  DWORD code = 0;
  HANDLE process = AsHandle(child->process);
  bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return waited ? static_cast<int>(code) : -1;
}
