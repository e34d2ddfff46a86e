// The line sequence of a speed suite run, one pattern per kind of line
// (see memspeed_lines.h for the pattern language).
#pragma once

#include <string>
#include <vector>

#include "support/memspeed_lines.h"

inline std::vector<std::string> CpuSpeedPatterns() {
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    lines.push_back("CPU.t1 N");
    lines.push_back("CPU.t2 N N");
  }
  return lines;
}

// The file churn's twelve lines, with `files` as each line's count ("0"
// where no file can be created).
inline std::vector<std::string> FileSpeedPatterns(const std::string& files = "N") {
  std::vector<std::string> lines;
  for (const char* test : {"FILE.t1", "FILE.t2", "FILE.t3"})
    for (int i = 0; i < 4; ++i) lines.push_back(std::string(test) + " N " + files);
  return lines;
}

// The five lines of a volume of 12 GiB or more whose reads all succeed,
// with far region `region` for the queued reads.
inline std::vector<std::string> IoSpeedPatterns(const std::string& region) {
  return {
      "IO.RandomShortSmallWait N (~mS) (N kB/sec) (Error 0)",
      "IO.SeqBigWait N (~mS) (N MB/sec)",
      "IO.SeqBigWaitGap N (~mS) (N MB/sec)",
      "IO.RandomLongSmallWait N (~mS) (N kB/sec) (Error 0)",
      "IO.SeqBigQueue N (~mS) (N MB/sec) [" + region + "]",
  };
}

inline std::vector<std::string> Concatenated(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
