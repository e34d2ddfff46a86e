// Noisy result files from a real run's lines.
#include "support/noisy_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <map>

// The exponential of a normal deviate is above zero with median 1, so noise shrinks a number as
// often as it grows it; with sigma 0.03 one standard deviation is about 3%.
double Noise::Factor() { return std::exp(sigma_ * Normal()); }

// Keeps the top 53 bits, as many as a double holds, and divides by 2^53. The added half keeps the
// result above 0, so the logarithm in Normal() stays finite.
double Noise::Uniform() { return (double(engine_() >> 11) + 0.5) / 9007199254740992.0; }

double Noise::Normal() {
  if (spare_) {
    spare_ = false;
    return next_;
  }
  // Two uniform draws give two independent deviates: the cosine one is returned now, the sine one
  // kept for the next call. The radius is drawn before the angle, and that order is part of the
  // sequence a seed produces.
  double r = std::sqrt(-2 * std::log(Uniform())), a = 6.283185307179586 * Uniform();
  next_ = r * std::sin(a);
  spare_ = true;
  return r * std::cos(a);
}

namespace {

std::string Scaled(const std::string& number, double factor) {
  char buffer[64];
  size_t dot = number.find('.');
  // A whole number stays whole and never falls below 1: "3" times 1.1 is 3.3 and is written "3".
  if (dot == std::string::npos) {
    std::snprintf(buffer, sizeof buffer, "%.0f", std::max(1.0, std::round(std::stod(number) * factor)));
  } else {
    // Keeps the count of decimals, so the line's format survives: "12.50" times 1.1 gives "13.75".
    int decimals = int(number.size() - dot - 1);
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::stod(number) * factor);
  }
  return buffer;
}

}  // namespace

std::string NoisyRun(const std::vector<std::string>& lines, Noise& noise, const Slowdown& slowdown, Noise* level) {
  std::string out;
  std::map<std::string, double> levels;  // per figure: this run's level
  for (const std::string& line : lines) {
    size_t split = line.find('=');
    if (split == std::string::npos) split = line.find(' ');
    if (split == std::string::npos || line.rfind("IO.t1 ", 0) == 0) {
      out += line + "\n";
      continue;
    }
    std::string key = line.substr(0, split), rest = line.substr(split);
    double slower = key.rfind("CPU.", 0) == 0    ? slowdown.cpu
                    : key.rfind("FILE.", 0) == 0 ? slowdown.file
                    : key.rfind("IO.", 0) == 0   ? slowdown.io
                                                 : slowdown.memory;
    // One draw serves the whole line, so a time and the rate beside it move together in opposite
    // directions.
    double n = noise.Factor() * slower;
    if (level) {
      auto [it, fresh] = levels.emplace(key, 1.0);
      if (fresh) it->second = level->Factor();
      n *= it->second;
    }
    // Each number (digits, then perhaps a fraction) in turn.
    std::string scaled;
    size_t last = 0, index = 0;
    for (size_t at = 0; at < rest.size();) {
      if (!std::isdigit(static_cast<unsigned char>(rest[at]))) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
      if (end + 1 < rest.size() && rest[end] == '.' && std::isdigit(static_cast<unsigned char>(rest[end + 1]))) {
        ++end;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
      }
      double factor = n;
      // The index counts the numbers after the key, from 0; digits inside the key are never
      // scaled.
      if (key == "CPU.t2") factor = index == 1 ? 1 / n : 1;               // blocks in a fixed second
      else if (key.rfind("FILE.", 0) == 0) factor = index == 0 ? n : 1;   // the time, not the files
      else if (key == "MEM.AllocClear") factor = index == 0 ? n : 1 / n;  // its time, then its MB/sec
      else if (key.rfind("IO.", 0) == 0) factor = index < 2 ? n : index == 2 ? 1 / n : 1;  // time, ms/read, rate
      scaled += rest.substr(last, at - last) + Scaled(rest.substr(at, end - at), factor);
      last = at = end;
      ++index;
    }
    out += key + scaled + rest.substr(last) + "\n";
  }
  return out;
}
