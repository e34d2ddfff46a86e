// Checks shared by the tests of the processor timing code on both targets:
// the pass lines of "timetest1" and the machine code of the timed routines,
// read back from a built binary with objdump.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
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
  static const std::regex kLine("Pass #([0-9]+), Elap1=(-?[0-9]+)  Elap2=(-?[0-9]+)");
  std::vector<PassLine> lines;
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << text;
  for (const std::string& line : SplitLines(text)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, kLine)) << "[" << line << "]";
    if (m.empty()) continue;
    lines.push_back({std::stol(m[1]), std::stol(m[2]), std::stol(m[3])});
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
    std::string text = line.substr(colon + 2);
    text = text.substr(0, text.find('#'));
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    code.push_back({std::strtoull(line.c_str(), nullptr, 16), text});
  }
  EXPECT_FALSE(code.empty()) << symbol << " not found in " << binary;
  return code;
}

// No operand of the routine is a vector register (MMX, SSE, AVX): every
// access is a scalar one.
inline void ExpectNoVectorRegisters(const std::vector<Instruction>& code) {
  static const std::regex kVector("%(x|y|z)mm[0-9]+|%mm[0-7]");
  for (const Instruction& i : code)
    EXPECT_FALSE(std::regex_search(i.text, kVector)) << std::hex << i.address << ": " << i.text;
}

// The innermost loops of the routine (a backward jump with no call and no
// other backward jump inside), each as the instructions from its target to
// the jump.
inline std::vector<std::vector<Instruction>> InnermostLoops(const std::vector<Instruction>& code) {
  static const std::regex kJump("^j[a-z]+ ([0-9a-f]+) <");
  std::vector<std::vector<Instruction>> loops;
  for (size_t j = 0; j < code.size(); ++j) {
    std::smatch m;
    if (!std::regex_search(code[j].text, m, kJump)) continue;
    uint64_t target = std::strtoull(m[1].str().c_str(), nullptr, 16);
    if (target >= code[j].address) continue;
    size_t t = j;
    while (t > 0 && code[t].address > target) --t;
    if (code[t].address != target) continue;
    std::vector<Instruction> body(code.begin() + long(t), code.begin() + long(j) + 1);
    bool innermost = true;
    for (size_t k = 0; k + 1 < body.size(); ++k) {
      std::smatch inner;
      if (body[k].text.rfind("call", 0) == 0) innermost = false;
      if (std::regex_search(body[k].text, inner, kJump) &&
          std::strtoull(inner[1].str().c_str(), nullptr, 16) < body[k].address)
        innermost = false;
    }
    if (innermost) loops.push_back(body);
  }
  return loops;
}

// A sweep loop: one 32-bit load per turn, added to a 32-bit register, the
// address stepping up by one word each turn, and no other memory access.
inline void ExpectScalarSweepLoop(const std::vector<Instruction>& loop) {
  static const std::regex kLoadAdd(
      "^add (0x[0-9a-f]+)?\\(%([a-z0-9]+)(,%([a-z0-9]+),4)?\\),%(e[a-z]{2}|r[0-9]+d)$");
  std::string all;
  for (const Instruction& i : loop) all += i.text + "\n";
  int loads = 0;
  int memoryOperands = 0;
  std::string stepper, step;
  for (const Instruction& i : loop) {
    if (i.text.find('(') != std::string::npos && i.text.rfind("nop", 0) != 0 &&
        i.text.rfind("lea", 0) != 0)
      ++memoryOperands;
    std::smatch m;
    if (!std::regex_match(i.text, m, kLoadAdd)) continue;
    ++loads;
    stepper = m[4].matched ? m[4].str() : m[2].str();
    step = m[4].matched ? "$0x1" : "$0x4";
  }
  EXPECT_EQ(loads, 1) << all;
  EXPECT_EQ(memoryOperands, 1) << all;
  bool stepsUp = false;
  for (const Instruction& i : loop) stepsUp |= i.text == "add " + step + ",%" + stepper;
  EXPECT_TRUE(stepsUp) << all;
}

// The reading pairs of the time-stamp counter test: each pair is two RDTSC
// instructions with nothing between them but N stores of the first reading
// (low half from eax, high half from edx, into the same eight bytes), and
// the second reading stored at once after. Returns N of every pair, in
// address order.
inline std::vector<int> ReadingPairStores(const std::vector<Instruction>& code) {
  static const std::regex kStore("^mov %e(ax|dx),(0x[0-9a-f]+)?\\((%[a-z0-9]+)\\)$");
  std::vector<size_t> rdtsc;
  for (size_t i = 0; i < code.size(); ++i)
    if (code[i].text == "rdtsc") rdtsc.push_back(i);
  EXPECT_EQ(rdtsc.size() % 2, 0u);
  // The store of one reading: eax to offset 0 then edx to offset 4 of one
  // register's address. Returns that register, or "" if the two
  // instructions at `at` are not such a store.
  auto readingStore = [&](size_t at) -> std::string {
    if (at + 1 >= code.size()) return "";
    std::smatch low, high;
    if (!std::regex_match(code[at].text, low, kStore) ||
        !std::regex_match(code[at + 1].text, high, kStore))
      return "";
    bool lowAtZero = !low[2].matched || low[2] == "0x0";
    if (low[1] != "ax" || high[1] != "dx" || !lowAtZero || high[2] != "0x4" || low[3] != high[3])
      return "";
    return low[3];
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
