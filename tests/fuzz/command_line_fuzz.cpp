// Fuzzes the command-line parser with arbitrary bytes, and checks the
// properties every parse must have.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "entry/command_line.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

void Require(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The host passes a zero-terminated text: it ends at the first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));

  std::string line = NormaliseCommandLine(text.c_str());
  Require(line.size() <= text.size());
  if (!line.empty()) Require(!IsWhiteSpace(line.front()) && !IsWhiteSpace(line.back()));
  for (char c : line) Require(!(c >= 'A' && c <= 'Z'));

  // The trimmed text is the normalised line before lowering.
  std::string trimmed = TrimCommandLine(text.c_str());
  Require(trimmed.size() == line.size());
  Require(Lowered(trimmed) == line);

  CommandLine parsed = ParseCommandLine(text.c_str());
  Require(parsed.command.empty() == line.empty());
  Require(line.compare(0, parsed.command.size(), parsed.command) == 0);
  for (const std::string& name : parsed.outputNames) {
    Require(!name.empty());
    Require(name.find(' ') == std::string::npos && name.find('\t') == std::string::npos);
    // Names keep their case: they stand in the text as typed.
    Require(trimmed.find(name) != std::string::npos);
    Require(line.find(Lowered(name)) != std::string::npos);
  }
  return 0;
}
