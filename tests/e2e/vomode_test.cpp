// vomode on this machine against the kernel's own view of the processor:
// the /proc/cpuinfo flags and the L2 line of leaf 0x80000006 as Debian's
// cpuid tool reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "cpuid/cpu_flags.h"
#include "support/test_support.h"

namespace {

// Gives the words of the first line of /proc/cpuinfo that starts with "flags", or an empty set if
// there is none.
std::set<std::string> KernelFlags() {
  std::string cpuinfo = ReadWholeFile("/proc/cpuinfo");
  std::set<std::string> flags;
  for (const std::string& line : SplitLines(cpuinfo)) {
    if (line.rfind("flags", 0) != 0) continue;
    // Splitting into whole words keeps "sse" from being found inside "sse2" or "ssse3".
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    while (words >> word) flags.insert(word);
    // Each logical processor has its own block there; the first one is enough.
    break;
  }
  return flags;
}

long ExpectedMask() {
  // "pni" is the kernel's name for SSE3.
  const struct {
    const char* flag;
    long bit;
  } kBits[] = {{"mmx", 0x1},     {"cx8", 0x2},      {"sse", 0x4},     {"sse2", 0x8},
               {"pni", 0x10},    {"sse4_1", 0x20},  {"sse4_2", 0x40}, {"popcnt", 0x80},
               {"hypervisor", 0x400}};
  std::set<std::string> flags = KernelFlags();
  long mask = 0;
  for (const auto& b : kBits)
    if (flags.count(b.flag)) mask |= b.bit;

  CommandResult tool = RunShell("cpuid -1 -r -l 0x80000006");
  EXPECT_EQ(tool.exitCode, 0) << "Debian's cpuid tool is needed: " << tool.err;
  unsigned leaf = 0, sub = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool found = false;
  for (const std::string& line : SplitLines(tool.out)) {
    // All six fields must be read, so a heading line is passed over.
    if (sscanf(line.c_str(), " 0x%x 0x%x: eax=0x%x ebx=0x%x ecx=0x%x edx=0x%x", &leaf, &sub, &eax,
               &ebx, &ecx, &edx) == 6 &&
        leaf == 0x80000006u) {
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found) << tool.out;
  // The low byte of ECX is the L2 line size in bytes: 0x02006140 ends in 0x40, which is 64, and
  // sets 0x100. Any other size than 64 or 128 sets neither bit.
  if ((ecx & 0xFF) == 64) mask |= 0x100;
  if ((ecx & 0xFF) == 128) mask |= 0x200;
  return mask;
}

}  // namespace

TEST(Vomode, MaskMatchesTheKernelsViewOfTheProcessor) {
  long expected = ExpectedMask();
  EXPECT_EQ(CpuFlagsMask(), expected);
  CommandResult host = RunHost("vomode");
  EXPECT_EQ(host.exitCode, 0);
  // The host prints the mask in decimal: 0x1FF appears as 511.
  EXPECT_EQ(host.out, "cpuflags=" + std::to_string(expected) + "\n");
}
