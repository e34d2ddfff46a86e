// An output file written all or nothing.
#pragma once

#include <string>

// Writes `content` to `path` through a new file beside it that then
// replaces it, so that a failure leaves no half-written file. False, with
// one message on standard error, on failure.
bool WriteFileWhole(const std::string& path, const std::string& content);
