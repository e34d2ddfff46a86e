// Turning the command-line text into a command word and the file names of
// its "-o" / "/o" options.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  std::string command;                   // first token of the normalised line, may be empty
  std::vector<std::string> outputNames;  // name after each "-o" or "/o", in order
};

// The text trimmed of white space at both ends and lower-cased. A null
// pointer counts as an empty text.
std::string NormaliseCommandLine(const char* text);

// Normalises the text and splits it into tokens.
CommandLine ParseCommandLine(const char* text);
