// Result files made from a real run: every measured number of each line
// scaled by its own multiplicative log-normal noise, drawn from a fixed
// seed, and by a factor per subsystem (1.1: 10% slower); on request also by
// a level of the run's own per figure.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Normal deviates from raw 64-bit output (Box-Muller), so that every
// standard library draws the same ones.
class Noise {
 public:
  explicit Noise(uint64_t seed, double sigma = 0.03) : engine_(seed), sigma_(sigma) {}
  double Factor();

 private:
  double Uniform();
  double Normal();
  std::mt19937_64 engine_;
  double sigma_;
  bool spare_ = false;
  double next_ = 0;
};

// How much slower each subsystem is: a time is multiplied by it, what was
// done in a fixed time or a rate divided by it.
struct Slowdown {
  double cpu = 1, file = 1, memory = 1, io = 1;
};

// One run from the lines of a real one. With `level`, the run has a level
// of its own for each figure, drawn from it once per run, and `noise`
// varies each repetition around that level: the two levels of real runs,
// whose repetitions share the run's conditions.
std::string NoisyRun(const std::vector<std::string>& lines, Noise& noise, const Slowdown& slowdown = {},
                     Noise* level = nullptr);
