// The fake processor behind HasCpuid/CpuidQuery in tests.
#include "fakes/fake_cpu.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// One table for the whole process stands in for the processor: the setters and the dump loader
// fill it, and the two CPUID functions answer from it. Its contents last until FakeCpuReset, so a
// test that skips the reset inherits earlier leaves and queries.
struct FakeCpu {
  bool present = true;
  std::map<uint32_t, CpuidRegs> leaves;
  std::vector<uint32_t> queries;
};

FakeCpu& Cpu() {
  static FakeCpu cpu;
  return cpu;
}

}  // namespace

void FakeCpuReset() { Cpu() = FakeCpu(); }
void FakeCpuSetPresent(bool present) { Cpu().present = present; }
void FakeCpuSetLeaf(uint32_t leaf, CpuidRegs regs) { Cpu().leaves[leaf] = regs; }
const std::vector<uint32_t>& FakeCpuQueries() { return Cpu().queries; }

int FakeCpuLoadDump(const std::string& dumpText) {
  std::istringstream in(dumpText);
  std::string line;
  int loaded = 0;
  while (std::getline(in, line)) {
    unsigned leaf = 0, sub = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (sscanf(line.c_str(), " 0x%x 0x%x: eax=0x%x ebx=0x%x ecx=0x%x edx=0x%x", &leaf, &sub, &eax,
               &ebx, &ecx, &edx) != 6)
      continue;
    // Leaves are keyed without their sub-leaf, so a later sub-leaf line would overwrite the
    // sub-leaf 0 registers.
    if (sub != 0) continue;
    FakeCpuSetLeaf(leaf, CpuidRegs{eax, ebx, ecx, edx});
    ++loaded;
  }
  return loaded;
}

bool HasCpuid() { return Cpu().present; }

CpuidRegs CpuidQuery(uint32_t leaf, uint32_t) {
  // Noted before the lookup, so leaves that read as zeros are logged too.
  Cpu().queries.push_back(leaf);
  auto it = Cpu().leaves.find(leaf);
  return it == Cpu().leaves.end() ? CpuidRegs{0, 0, 0, 0} : it->second;
}
