// Every line the probe writes, as data: the printf form of each line (in
// the pattern language of line_pattern.h) and what its numbers mean.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "results/model/model.h"

namespace marnoscope::results {

// Which kind of output a line belongs to. The report stream carries the
// lines of speed and of memspeed; the others are files of their own.
enum class LineFamily { kAny, kReportStream, kCpuid, kTimetest1, kVomode };

struct Quantity {
  const char* quantity;
  Unit unit;
};

// A line of numbers: each %-conversion of the pattern, in order, is one
// figure of the line's name.
struct FigureForm {
  const char* pattern;
  const char* name;
  Subsystem subsystem;
  LineFamily family;
  Quantity quantities[4];
  size_t count;
};

// A line that says that a test could not run or a resource was missing;
// a %d in its pattern is the system error code.
struct FailureForm {
  const char* pattern;
  const char* name;
  Subsystem subsystem;
  LineFamily family;
  const char* description;  // used as the meaning when no code is printed
};

const std::vector<FigureForm>& FigureForms();
extern const FailureForm kFailureForms[];
extern const size_t kFailureFormCount;

// Written with no line end; whatever the stream receives next continues on
// the same line.
inline constexpr const char* kAllocationFailure = "ERROR. Unable to allocate memory";

// The lines of the CPUID report, of timetest1 and of the banner: parsed by
// their own code in the parser, one handler per form.
enum class TextLine {
  kBanner, kMaxMask, kBasicLeaf, kFewLeavesWarning, kMaxMaskE, kExtendedLeaf, kVendor,
  kFeatures1, kFeatures2, kHypervisorVendor, kSignature, kBrandIndex, kCacheHeading,
  kCacheCategory, kFeatures3, kBrandString, kL2Cache, kTimetestPass, kCpuflags,
};

struct TextForm {
  const char* pattern;
  TextLine handler;
  LineFamily family;
  const char* label;  // the category of a kCacheCategory line
};

extern const TextForm kTextForms[];
extern const size_t kTextFormCount;

// Where a line of the report stream stands in its run. The speed suite and
// the memory benchmark print their lines in one fixed order of stages (a
// benchmark that fails leaves out the rest of its own), each name at most
// `times` times. A line of an earlier stage than one already reached, or
// one too many of its name, cannot belong to the run; if it is a line that
// a run can begin with (`opensRun`: the first line of a benchmark that may
// be the first to print), it begins the next run of the file.
struct StreamStep {
  const char* name;  // a figure's or a failure's name; "MEM.AllocClear" also for the allocation failure
  int stage;
  int times;
  bool opensRun;
};

const std::vector<StreamStep>& StreamSteps();

// The step of a name of the report stream, or null.
const StreamStep* FindStreamStep(std::string_view name);

}  // namespace marnoscope::results
