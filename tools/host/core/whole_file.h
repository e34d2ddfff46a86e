// A file written whole or not at all, as both hosts write the machine
// record: a new name beside the target, created exclusively (never an
// existing file or a planted link), filled, then moved over the target;
// on any failure the new name is removed and the target left as it was.
// The platform gives the calls (machine_facts.cpp of each host).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct NewFileCalls {
  long processId = 0;
  // Creates `path` new and keeps it open for writing; false where it
  // cannot, with *taken where the name was someone else's already.
  std::function<bool(const std::string& path, bool* taken)> create;
  // Writes all of `size` bytes to the file created last; closes it.
  std::function<bool(const char* data, size_t size)> write;
  std::function<bool()> close;
  // Moves `from` over `to`, replacing a link itself, never what it points at.
  std::function<bool(const std::string& from, const std::string& to)> replace;
  std::function<void(const std::string& path)> remove;
  // Why the last call failed, as the system says it.
  std::function<std::string()> lastError;
};

// False, with "cannot create: ..." or "cannot write: ..." in *error, where
// the file could not be written.
bool WriteWholeFileWith(const NewFileCalls& calls, const std::string& path, const std::string& text, std::string* error);
