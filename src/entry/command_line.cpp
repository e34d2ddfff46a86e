// Command-line normalising and tokenising. White space for trimming is tab,
// line feed, vertical tab, form feed, carriage return and space; tokens are
// separated by space and tab only. Both scans step over a double-byte
// character whole, so its second byte is never taken for either.
#include "entry/command_line.h"

#include "platform/win32.h"

namespace {

#ifdef _WIN32
const bool kNamesKeepCase = false;
#else
const bool kNamesKeepCase = true;
#endif

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Length of the character that starts at text[i]: 2 for a lead byte that has
// a second byte behind it, else 1.
size_t CharLength(const std::string& text, size_t i) {
  if (IsDBCSLeadByte(BYTE(text[i])) && i + 1 < text.size()) return 2;
  return 1;
}

size_t SkipWhiteSpace(const std::string& text, size_t i) {
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  return i;
}

// Takes the next token from `rest` (which never starts with white space),
// drops it with the one separator behind it, and trims the start of `rest`.
std::string TakeToken(std::string& rest) {
  size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) end += CharLength(rest, end);
  std::string token = rest.substr(0, end);
  size_t next = end < rest.size() ? end + 1 : rest.size();
  rest.erase(0, SkipWhiteSpace(rest, next));
  return token;
}

void LowerInPlace(std::string& text) {
  if (!text.empty()) CharLowerBuffA(&text[0], DWORD(text.size()));
}

}  // namespace

std::string TrimCommandLine(const char* text) {
  std::string line = text ? text : "";
  size_t begin = SkipWhiteSpace(line, 0);
  // The end is found walking forward, so that a trail byte is never mistaken
  // for white space.
  size_t end = begin;
  for (size_t i = begin; i < line.size(); i += CharLength(line, i)) {
    if (!IsWhiteSpace(line[i])) end = i + CharLength(line, i);
  }
  return line.substr(begin, end - begin);
}

std::string NormaliseCommandLine(const char* text) {
  std::string line = TrimCommandLine(text);
  LowerInPlace(line);
  return line;
}

CommandLine ParseCommandLine(const char* text) {
  CommandLine result;
  // The command word and the option are matched whatever their case; so is
  // the whole line lowered on Windows, where file names ignore case. On
  // Linux a lowered name is another file, so there the name after "-o" is
  // kept as typed and only the other tokens are lowered.
  std::string rest = kNamesKeepCase ? TrimCommandLine(text) : NormaliseCommandLine(text);
  bool haveCommand = false;
  while (!rest.empty()) {
    std::string token = TakeToken(rest);
    if (kNamesKeepCase) LowerInPlace(token);
    if (!haveCommand) {
      result.command = token;
      haveCommand = true;
    } else if (token == "-o" || token == "/o") {
      std::string name = TakeToken(rest);
      if (!name.empty()) result.outputNames.push_back(name);
    }
  }
  return result;
}
