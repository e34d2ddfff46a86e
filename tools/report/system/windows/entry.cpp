// The entry on Windows: the UTF-16 command line (linked with -municode),
// so that a file name outside the ANSI code page arrives whole, and
// standard input and output in binary mode.
#include "system/entry.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  // The bytes as they are, both ways: the DLL's CRLF lines reach the parser
  // unchanged (and a stray Ctrl-Z ends nothing), and the output is the same
  // bytes as on Linux, CSV's own CRLF row ends included.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(wargv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  return ReportMain(argc, argv.data());
}
