// The line sequence of a memory benchmark run, one pattern per kind of
// line: checks a whole output against it.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "support/test_support.h"

// Whether `line` matches `pattern`, in which each "N" stands for an integer
// (decimal digits without a leading zero), each "~" for a number with two
// decimals ("%.2f"), and every other character for itself.
inline bool LineMatches(const std::string& line, const std::string& pattern) {
  size_t at = 0;
  for (char p : pattern) {
    if (p == '~') {
      size_t digits = 0;
      while (at + digits < line.size() && isdigit((unsigned char)line[at + digits])) ++digits;
      if (digits == 0 || at + digits + 3 > line.size() || line[at + digits] != '.' ||
          !isdigit((unsigned char)line[at + digits + 1]) || !isdigit((unsigned char)line[at + digits + 2]))
        return false;
      at += digits + 3;
      continue;
    }
    if (p != 'N') {
      if (at >= line.size() || line[at] != p) return false;
      ++at;
      continue;
    }
    size_t digits = 0;
    while (at + digits < line.size() && isdigit((unsigned char)line[at + digits])) ++digits;
    if (digits == 0 || (digits > 1 && line[at] == '0')) return false;
    at += digits;
  }
  return at == line.size();
}

// One family: the lines of one repetition's group, written four times and
// followed by an empty line.
struct MemFamilyLines {
  bool fullOnly;
  std::vector<std::string> group;
};

inline const std::vector<MemFamilyLines>& MemFamilies() {
  static const std::vector<MemFamilyLines> families = {
      {false, {"MEM.General t1=N", "MEM.General t2=N", "MEM.General t3=N", "MEM.General t4=N"}},
      {true, {"2t1=N", "2t2=N", "2t3=N"}},
      {false, {"MEM.SeqLong t1=N", "MEM.SeqLong t2=N", "MEM.SeqLong t3=N"}},
      {true, {"8t1=N"}},
      {false, {"MEM.Seq16 N"}},
      {true, {"MEM.Seq64 N"}},
      {true, {"i64kt1=N"}},
      {true, {"i64.4t1=N"}},
      {false, {"MEM.ParaSep64.4A N N"}},
      {false, {"MEM.Para64.4B N N"}},
  };
  return families;
}

// The patterns of a whole run, line by line.
inline std::vector<std::string> MemSpeedPatterns(bool reduced) {
  std::vector<std::string> lines = {"MEM.AllocClear N (N MB/sec)"};
  for (const MemFamilyLines& family : MemFamilies()) {
    if (reduced && family.fullOnly) continue;
    for (int rep = 0; rep < 4; ++rep)
      lines.insert(lines.end(), family.group.begin(), family.group.end());
    lines.push_back("");
  }
  return lines;
}

// "" when every line of `text` matches its pattern, line for line, else
// the first difference.
inline std::string LinesMismatch(const std::string& text, const std::vector<std::string>& patterns) {
  std::vector<std::string> lines = SplitLines(text);
  if (text.empty() || text.back() != '\n') return "the text does not end with a line end";
  for (size_t i = 0; i < patterns.size() || i < lines.size(); ++i) {
    if (i >= lines.size()) return "missing line " + std::to_string(i + 1) + ": " + patterns[i];
    if (i >= patterns.size()) return "extra line " + std::to_string(i + 1) + ": " + lines[i];
    if (!LineMatches(lines[i], patterns[i]))
      return "line " + std::to_string(i + 1) + " \"" + lines[i] + "\" does not match " + patterns[i];
  }
  return "";
}

// "" when `text` is exactly the line sequence of a run.
inline std::string MemSpeedMismatch(const std::string& text, bool reduced) {
  return LinesMismatch(text, MemSpeedPatterns(reduced));
}

// The disassembly of the memory benchmark's routines in `library` by the
// objdump program `objdump` (MemSpeed, its families where they were not
// inlined, the parallel runs and the workers), with a failure for each of
// the four main routines that it lacks.
inline std::string MemoryRoutinesDisassembly(const std::string& objdump, const std::string& library) {
  CommandResult dis = RunShell(objdump + " -d --no-show-raw-insn -C " + ShellQuote(library) +
                               " | awk '/^[0-9a-f]+ <.*>:$/ {f = ($0 ~ /<((\\(anonymous namespace\\)::)?Mem"
                               "[A-Za-z0-9]*|MemWorkerA|MemWorkerB|MemParallelRuns)\\(/)} f'");
  EXPECT_EQ(dis.exitCode, 0) << dis.err;
  for (const char* routine : {"<MemSpeed(", "<MemWorkerA(", "<MemWorkerB(", "<MemParallelRuns("})
    EXPECT_NE(dis.out.find(routine), std::string::npos) << routine;
  return dis.out;
}
