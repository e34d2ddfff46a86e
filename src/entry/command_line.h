// Turning the command-line text into a command word and the file names of
// its "-o" / "/o" options.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  std::string command;                   // first token of the normalised line, may be empty
  std::vector<std::string> outputNames;  // name after each "-o" or "/o", in order
};

// The text trimmed of white space at both ends. A null pointer counts as an
// empty text.
std::string TrimCommandLine(const char* text);

// The trimmed text, lower-cased.
std::string NormaliseCommandLine(const char* text);

// Trims the text and splits it into tokens. The command word is lowered;
// so are the "-o" names on Windows, while on Linux they keep their case.
CommandLine ParseCommandLine(const char* text);
