// The benchmarks of a run with their lines and usual durations, and the
// progress estimate: the usual durations scaled by the pace seen so far.
#include "host/core/progress_text.h"

#include "results/model/memory_families.h"

#include <cmath>
#include <cstdio>

namespace {

// Durations as measured on a desktop machine; only their proportions
// matter once the first line is in.
const std::vector<RunStage> kSpeedStages = {
    {"CPU loop", {"CPU."}, 8, 5.5},
    {"file churn", {"FILE."}, 12, 4.0},
    // The reduced memory passes; a failed allocation writes the error
    // text instead.
    {"memory passes", {"MEM.", "ERROR."}, 46, 2.5},
    {"raw volume reads", {"IO."}, 5, 6.0},
};
// The clear pass, then each family of passes: its lines, each repeated,
// and an empty line.
const std::vector<RunStage> kMemSpeedStages = [] {
  using namespace marnoscope::results;
  std::vector<RunStage> stages = {{"clear pass", {"MEM.AllocClear", "ERROR."}, 1, 0.4}};
  for (size_t f = 0; f < kMemoryFamilyCount; ++f) {
    const MemoryFamily& family = kMemoryFamilies[f];
    int lines = static_cast<int>(family.passCount) * kMemoryRepetitions + 1;
    stages.push_back({family.stage, {family.name}, lines, family.seconds});
  }
  return stages;
}();
const std::vector<RunStage> kNoStages;

bool BelongsTo(const RunStage& stage, const std::string& line) {
  for (const std::string& prefix : stage.prefixes) {
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

const std::vector<RunStage>& StagesOf(const std::string& command) {
  if (command == "speed") return kSpeedStages;
  if (command == "memspeed") return kMemSpeedStages;
  return kNoStages;
}

std::string ProgressText(const std::string& command, const std::vector<std::string>& lines,
                         double elapsedSeconds, int run, int runs) {
  const std::vector<RunStage>& stages = StagesOf(command);
  if (stages.empty()) return "";

  // The stage of the last line decides: stages before it are over (a
  // benchmark that failed early leaves fewer lines), and the lines of
  // that stage count towards it.
  size_t current = 0;
  int inCurrent = 0;
  for (const std::string& line : lines) {
    if (line.empty()) {  // the empty line that closes a family of passes
      ++inCurrent;
      continue;
    }
    size_t stage = current;
    while (stage < stages.size() && !BelongsTo(stages[stage], line)) ++stage;
    if (stage == stages.size()) continue;  // a line of no stage: passed over
    if (stage != current) inCurrent = 0;
    current = stage;
    ++inCurrent;
  }
  double total = 0, done = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    total += stages[i].seconds;
    if (i < current) done += stages[i].seconds;
  }
  int shown = inCurrent < stages[current].lines ? inCurrent : stages[current].lines;
  done += stages[current].seconds * shown / stages[current].lines;
  size_t running = current;
  if (shown == stages[current].lines && current + 1 < stages.size()) {
    ++running;
    shown = 0;
  }

  double left = total - elapsedSeconds;  // before the first line: the usual duration
  double whole = total;
  if (done > 0) {
    left = elapsedSeconds / done * (total - done);
    whole = elapsedSeconds / done * total;
  }
  if (left < 0) left = 0;
  if (runs > run) left += whole * (runs - run);

  char set[48] = "";
  if (runs > 1) snprintf(set, sizeof set, "run %d of %d, ", run, runs);
  char text[200];
  snprintf(text, sizeof text, "%s: %s%s, %d of %d lines, about %.0f s left", command.c_str(), set,
           stages[running].name, shown, stages[running].lines, std::ceil(left));
  return text;
}
