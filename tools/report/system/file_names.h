// File names as the program holds them: the bytes of the command line on
// Linux; UTF-8 on Windows, made from the UTF-16 command line
// (windows/entry.cpp) and turned back into UTF-16 names at each call, so
// that any name Windows has is read and written (the C library's narrow
// calls know only the ANSI code page), and the documents carry it as UTF-8
// text. In posix/file_names.cpp and windows/file_names.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// fopen(name, "rb").
std::FILE* OpenToRead(const std::string& name);
// A new file for writing, created exclusively (never an existing file or
// link): a descriptor, or -1 with errno set.
int CreateExclusive(const std::string& name);
// write(2) and close(2) of such a descriptor.
long WriteSome(int fd, const char* data, size_t size);
int CloseFile(int fd);
// Renames `from` over `to`, replacing it. False with errno set.
bool RenameOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);

// What a folder holds, by name (neither "." nor ".."), in no set order.
struct FolderEntry {
  std::string name;
  bool folder = false;  // a folder (a link to one counts as what it is)
  bool file = false;    // a regular file
};
// False with errno set where `name` cannot be read as a folder.
bool ListFolder(const std::string& name, std::vector<FolderEntry>* entries);
// Whether `name` is a folder.
bool IsFolder(const std::string& name);
