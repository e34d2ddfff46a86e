// Checks shared by the tests of the processor timing code on both targets:
// the pass lines of "timetest1" and the machine code of the timed routines,
// read back from a built binary with objdump.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

struct PassLine {
  long pass, elap1, elap2;
};

// The lines of a "Marnoscope.txt" written by timetest1 (line ends already
// normalised), each checked against the exact format.
inline std::vector<PassLine> ParsePassLines(const std::string& text) {
  std::vector<PassLine> lines;
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << text;
  for (const std::string& line : SplitLines(text)) {
    PassLine p{};
    char exact[96];
    bool parsed = sscanf(line.c_str(), "Pass #%ld, Elap1=%ld  Elap2=%ld", &p.pass, &p.elap1,
                         &p.elap2) == 3;
    if (parsed)
      snprintf(exact, sizeof exact, "Pass #%ld, Elap1=%ld  Elap2=%ld", p.pass, p.elap1, p.elap2);
    EXPECT_TRUE(parsed && line == exact) << "[" << line << "]";
    if (parsed) lines.push_back(p);
  }
  return lines;
}

// Ten passes numbered 1 to 10; the first five have no second reading pair.
inline void ExpectTenPasses(const std::string& text) {
  std::vector<PassLine> lines = ParsePassLines(text);
  ASSERT_EQ(lines.size(), 10u) << text;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].pass, long(i + 1)) << text;
    if (i < 5) {
      EXPECT_EQ(lines[i].elap2, lines[i].elap1) << text;
    }
  }
}

struct Instruction {
  uint64_t address;
  std::string text;  // mnemonic and operands, single-spaced, no comment
};

// The instructions of the function named `symbol` (as the symbol table
// spells it) in `binary`.
inline std::vector<Instruction> Disassemble(const std::string& objdump, const std::string& binary,
                                            const std::string& symbol) {
  CommandResult dump = RunShell(objdump + " -d --no-show-raw-insn " + ShellQuote(binary));
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  std::vector<Instruction> code;
  std::string header = "<" + symbol + ">:";
  bool inside = false;
  for (const std::string& line : SplitLines(dump.out)) {
    if (!inside) {
      inside = line.size() > header.size() &&
               line.compare(line.size() - header.size(), header.size(), header) == 0;
      continue;
    }
    if (line.empty()) break;
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    std::string text;
    for (char c : line.substr(colon + 2, line.find('#') - colon - 2)) {
      bool blank = c == ' ' || c == '\t';
      if (!blank)
        text += c;
      else if (!text.empty() && text.back() != ' ')
        text += ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    code.push_back({std::strtoull(line.c_str(), nullptr, 16), text});
  }
  EXPECT_FALSE(code.empty()) << symbol << " not found in " << binary;
  return code;
}

// No operand of the routine is a vector register (MMX, SSE, AVX): every
// access is a scalar one.
inline void ExpectNoVectorRegisters(const std::vector<Instruction>& code) {
  for (const Instruction& i : code)
    for (const char* vector : {"%xmm", "%ymm", "%zmm", "%mm"})
      EXPECT_EQ(i.text.find(vector), std::string::npos) << std::hex << i.address << ": " << i.text;
}

// The target of a jump instruction ("jne 3668 <CpuSpeed+0x58>"), or 0.
inline uint64_t JumpTarget(const std::string& text) {
  if (text.empty() || text[0] != 'j') return 0;
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return 0;
  char* end = nullptr;
  uint64_t target = std::strtoull(text.c_str() + blank + 1, &end, 16);
  return end && std::string(end).rfind(" <", 0) == 0 ? target : 0;
}

// The innermost loops of the routine (a backward jump with no call and no
// other backward jump inside), each as the instructions from its target to
// the jump.
inline std::vector<std::vector<Instruction>> InnermostLoops(const std::vector<Instruction>& code) {
  std::vector<std::vector<Instruction>> loops;
  for (size_t j = 0; j < code.size(); ++j) {
    uint64_t target = JumpTarget(code[j].text);
    if (target == 0 || target >= code[j].address) continue;
    size_t t = j;
    while (t > 0 && code[t].address > target) --t;
    if (code[t].address != target) continue;
    std::vector<Instruction> body(code.begin() + long(t), code.begin() + long(j) + 1);
    bool innermost = true;
    for (size_t k = 0; k + 1 < body.size(); ++k) {
      if (body[k].text.rfind("call", 0) == 0) innermost = false;
      uint64_t inner = JumpTarget(body[k].text);
      if (inner != 0 && inner < body[k].address) innermost = false;
    }
    if (innermost) loops.push_back(body);
  }
  return loops;
}

// A memory operand "disp(%base)" or "disp(%base,%index,scale)", split up;
// false if `operand` is not one.
struct MemoryOperand {
  std::string displacement, base, index, scale;
};
inline bool ParseMemoryOperand(const std::string& operand, MemoryOperand& m) {
  size_t open = operand.find('(');
  if (open == std::string::npos || operand.back() != ')') return false;
  m = MemoryOperand{operand.substr(0, open), "", "", ""};
  std::vector<std::string> parts{""};
  for (char c : operand.substr(open + 1, operand.size() - open - 2)) {
    if (c == ',')
      parts.push_back("");
    else
      parts.back() += c;
  }
  if (parts.size() != 1 && parts.size() != 3) return false;
  m.base = parts[0];
  if (parts.size() == 3) {
    m.index = parts[1];
    m.scale = parts[2];
  }
  return !m.base.empty() && m.base[0] == '%';
}

// A 32-bit general register: %eax ... %edi, %r8d ... %r15d.
inline bool IsRegister32(const std::string& r) {
  if (r.size() == 4 && r.rfind("%e", 0) == 0) return true;
  return r.size() >= 4 && r.rfind("%r", 0) == 0 && r.back() == 'd' && isdigit(r[2]);
}

// A sweep loop: one 32-bit load per turn, added to a 32-bit register, the
// address stepping up by one word each turn, and no other memory access.
inline void ExpectScalarSweepLoop(const std::vector<Instruction>& loop) {
  std::string all;
  for (const Instruction& i : loop) all += i.text + "\n";
  int loads = 0;
  int memoryOperands = 0;
  std::string stepper, step;
  for (const Instruction& i : loop) {
    if (i.text.find('(') != std::string::npos && i.text.rfind("nop", 0) != 0 &&
        i.text.rfind("lea", 0) != 0)
      ++memoryOperands;
    if (i.text.rfind("add ", 0) != 0) continue;
    size_t comma = i.text.rfind(',');
    MemoryOperand m;
    if (comma == std::string::npos || !IsRegister32(i.text.substr(comma + 1)) ||
        !ParseMemoryOperand(i.text.substr(4, comma - 4), m))
      continue;
    if (!m.index.empty() && m.scale != "4") continue;
    ++loads;
    stepper = m.index.empty() ? m.base : m.index;
    step = m.index.empty() ? "$0x4" : "$0x1";
  }
  EXPECT_EQ(loads, 1) << all;
  EXPECT_EQ(memoryOperands, 1) << all;
  bool stepsUp = false;
  for (const Instruction& i : loop) stepsUp |= i.text == "add " + step + "," + stepper;
  EXPECT_TRUE(stepsUp) << all;
}

// The reading pairs of the time-stamp counter test: each pair is two RDTSC
// instructions with nothing between them but N stores of the first reading
// (low half from eax, high half from edx, into the same eight bytes), and
// the second reading stored at once after. Returns N of every pair, in
// address order.
inline std::vector<int> ReadingPairStores(const std::vector<Instruction>& code) {
  std::vector<size_t> rdtsc;
  for (size_t i = 0; i < code.size(); ++i)
    if (code[i].text == "rdtsc") rdtsc.push_back(i);
  EXPECT_EQ(rdtsc.size() % 2, 0u);
  // The store of one reading: eax to offset 0 then edx to offset 4 of one
  // register's address. Returns that register, or "" if the two
  // instructions at `at` are not such a store.
  auto readingStore = [&](size_t at) -> std::string {
    if (at + 1 >= code.size()) return "";
    const std::string& low = code[at].text;
    const std::string& high = code[at + 1].text;
    MemoryOperand l, h;
    if (low.rfind("mov %eax,", 0) != 0 || high.rfind("mov %edx,", 0) != 0 ||
        !ParseMemoryOperand(low.substr(9), l) || !ParseMemoryOperand(high.substr(9), h))
      return "";
    bool lowAtZero = l.displacement.empty() || l.displacement == "0x0";
    if (!lowAtZero || h.displacement != "0x4" || !l.index.empty() || !h.index.empty() ||
        l.base != h.base)
      return "";
    return l.base;
  };
  std::vector<int> stores;
  for (size_t p = 0; p + 1 < rdtsc.size(); p += 2) {
    size_t first = rdtsc[p], second = rdtsc[p + 1];
    size_t between = second - first - 1;
    std::string a = readingStore(first + 1);
    bool only = between % 2 == 0 && between > 0 && !a.empty();
    for (size_t k = first + 1; only && k < second; k += 2) only = readingStore(k) == a;
    EXPECT_TRUE(only) << "between the RDTSC at " << std::hex << code[first].address << " and "
                      << code[second].address;
    std::string b = readingStore(second + 1);
    EXPECT_FALSE(b.empty()) << "second reading not stored after " << std::hex
                            << code[second].address;
    EXPECT_NE(a, b) << "both readings stored into one variable";
    stores.push_back(int(between / 2));
  }
  return stores;
}

// Exactly the two kinds of reading pair: one store and eleven stores.
inline void ExpectReadingPairsOfTimeTest1(const std::vector<Instruction>& code) {
  std::vector<int> stores = ReadingPairStores(code);
  EXPECT_EQ(std::set<int>(stores.begin(), stores.end()), (std::set<int>{1, 11}));
}

// The sweep loops of CpuSpeed: scalar, one per phase.
inline void ExpectScalarSweepsOfCpuSpeed(const std::vector<Instruction>& code) {
  ExpectNoVectorRegisters(code);
  std::vector<std::vector<Instruction>> loops = InnermostLoops(code);
  EXPECT_EQ(loops.size(), 2u);
  for (const auto& loop : loops) ExpectScalarSweepLoop(loop);
}
