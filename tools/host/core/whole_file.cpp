/*
 * Runs create, write, close and replace in turn, and reports the first step that fails.
 */
#include "host/core/whole_file.h"

bool WriteWholeFileWith(const NewFileCalls& calls, const std::string& path, const std::string& text, std::string* error) {
  std::string temporary;
  bool created = false, taken = true;
  // Only a taken name leads to another try: process 42 goes from .tmp42.0 up to .tmp42.99.
  for (int attempt = 0; attempt < 100 && !created && taken; ++attempt) {
    temporary = path + ".tmp" + std::to_string(calls.processId) + "." + std::to_string(attempt);
    taken = false;
    created = calls.create(temporary, &taken);
  }
  if (!created) return *error = "cannot create: " + calls.lastError(), false;
  bool good = calls.write(text.data(), text.size());
  std::string why = good ? "" : calls.lastError();
  // The file is closed even after a failed write, whose reason, already in why, is kept.
  if (!calls.close() && good) good = false, why = calls.lastError();
  if (good && !calls.replace(temporary, path)) good = false, why = calls.lastError();
  if (good) return true;
  calls.remove(temporary);
  *error = "cannot write: " + why;
  return false;
}
