// The model's own computations: the figures derived from the printed ones,
// the medians over repetitions, and outside text made fit to show.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "results/model/label_text.h"
#include "results/model/machine.h"
#include "results/model/model.h"

using namespace marnoscope::results;

namespace {

// Builds one figure as a report line would give it. Figures with the same line number stand for
// numbers printed on one line, such as the time and the block count of CPU.t2.
Figure Printed(const char* name, Subsystem subsystem, const char* quantity, double value, Unit unit, int64_t line,
               int repetition = 1) {
  Figure f;
  f.name = name;
  f.subsystem = subsystem;
  f.quantity = quantity;
  f.value = value;
  f.unit = unit;
  f.line = line;
  f.repetition = repetition;
  return f;
}

}  // namespace

// The figures are set by hand and no parser takes part, so a failure here lies in DeriveFigures or
// ComputeMedians and not in the reading of lines.
TEST(Model, RatesComeFromTimesAndTheMediansFromEveryRepetition) {
  marnoscope::results::Run run;
  run.figures = {
      Printed("CPU.t2", Subsystem::kCpu, "time", 1000, Unit::kMilliseconds, 1),
      Printed("CPU.t2", Subsystem::kCpu, "blocks", 450, Unit::kCount, 1),
      Printed("FILE.t1", Subsystem::kFile, "time", 200, Unit::kMilliseconds, 2),
      Printed("FILE.t1", Subsystem::kFile, "files", 5000, Unit::kCount, 2),
      Printed("MEM.General t1", Subsystem::kMemory, "time", 16, Unit::kMilliseconds, 3),
      Printed("MEM.General t1", Subsystem::kMemory, "time", 20, Unit::kMilliseconds, 4, 2),
      // Each thread of the parallel run B covers half the buffer.
      Printed("MEM.Para64.4B", Subsystem::kMemory, "time", 10, Unit::kMilliseconds, 5),
      Printed("MEM.Para64.4B", Subsystem::kMemory, "worker_time", 20, Unit::kMilliseconds, 5),
      // No time, no rate.
      Printed("MEM.Seq16", Subsystem::kMemory, "time", 0, Unit::kMilliseconds, 6),
  };
  // This has to come before ComputeMedians: the medians checked below include one of a derived
  // figure, bandwidth, which does not exist until this call has filled run.derived.
  DeriveFigures(run);
  // A missing figure is a failure that names it, but the test goes on with 0.0 in its place. The
  // literal has to be a double, since every return of a lambda without a written return type must
  // have the same type.
  auto derived = [&](const char* name, const char* quantity, int repetition = 1) {
    for (const Figure& f : run.derived)
      if (f.name == name && f.quantity == quantity && f.repetition == repetition) return f.value;
    ADD_FAILURE() << "no derived " << name << " " << quantity;
    return 0.0;
  };
  // Times are in milliseconds and rates per second: 450 blocks in 1000 ms are 450 / 1.0 = 450, and
  // 5000 files in 200 ms are 5000 / 0.2 = 25000.
  EXPECT_DOUBLE_EQ(derived("CPU.t2", "blocks_per_second"), 450);
  EXPECT_DOUBLE_EQ(derived("FILE.t1", "operations_per_second"), 25000);
  // Each repetition gets its own bandwidth from its own time. The pass covers 200 MiB, so 16 ms
  // give 200 / 0.016 = 12500 and 20 ms give 10000.
  EXPECT_DOUBLE_EQ(derived("MEM.General t1", "bandwidth"), 200 / 0.016);
  EXPECT_DOUBLE_EQ(derived("MEM.General t1", "bandwidth", 2), 200 / 0.020);
  // Both rates use the half buffer of 100 MiB, each with its own thread's time: 100 / 0.010 =
  // 10000 for the printed time and 100 / 0.020 = 5000 for the worker's.
  EXPECT_DOUBLE_EQ(derived("MEM.Para64.4B", "bandwidth"), 100 / 0.010);
  EXPECT_DOUBLE_EQ(derived("MEM.Para64.4B", "worker_bandwidth"), 100 / 0.020);
  // A time of 0 must leave no figure at all, neither a zero nor an infinity. The lookup above
  // cannot check this, as it reports a missing figure as a failure.
  for (const Figure& f : run.derived) EXPECT_NE(f.name, "MEM.Seq16");

  ComputeMedians(run);
  auto median = [&](const char* name, const char* quantity) {
    for (const Median& m : run.medians)
      if (m.name == name && m.quantity == quantity) return m;
    ADD_FAILURE() << "no median " << name << " " << quantity;
    return Median{};
  };
  // Two repetitions: the mean of the middle two.
  EXPECT_DOUBLE_EQ(median("MEM.General t1", "time").value, 18);
  EXPECT_EQ(median("MEM.General t1", "time").count, 2);
  EXPECT_TRUE(median("MEM.General t1", "bandwidth").derived);
  // The median is taken over the derived values, not derived from the median time: (12500 + 10000)
  // / 2 = 11250, while 200 MiB over the median of 18 ms would give about 11111.
  EXPECT_DOUBLE_EQ(median("MEM.General t1", "bandwidth").value, (200 / 0.016 + 200 / 0.020) / 2);
}

// One question mark stands for each byte, not for each character: the C1 control is valid UTF-8 of
// two bytes and becomes two marks, the surrogate's three bytes become three.
TEST(LabelText, ValidUtf8StaysAndControlsAndBrokenSequencesBecomeQuestionMarks) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"r\xc3\xa9sultats.txt", "r\xc3\xa9sultats.txt"},  // é
      {"a\tb\nc\x7f", "a?b?c?"},
      {"\xc2\x85next", "??next"},                 // a C1 control (NEL)
      {"\xe2\x82", "??"},                         // cut short
      {"\xc0\xaf", "??"},                         // overlong
      {"\xed\xa0\x80", "???"},                    // a surrogate
      {"\xf0\x9f\x98\x80 ok", "\xf0\x9f\x98\x80 ok"},  // outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(LabelText(c.text), c.shown) << c.text;
}

TEST(MachineRecord, ReadsBackWhatItWroteAndRefusesWhatIsNoRecord) {
  Machine machine;
  machine.hostName = "vm";
  machine.kernel = "Linux 6.1.0";
  machine.processor.brand = "AMD EPYC";
  // The family is set but the model is not, so that the written record holds both a known number
  // and a null.
  machine.processor.family = 26;
  machine.processor.hypervisor = "KVMKVMKVM";
  machine.memory.totalBytes = 25270337536;
  // The cast comes before the shift because 16 << 30 is 2^34, which overflows a 32-bit int.
  machine.memory.modules = std::vector<MemoryModule>{{int64_t(16) << 30, "DDR5", 4800, std::nullopt}};
  machine.volume.rotational = false;
  nlohmann::ordered_json written = machine;
  EXPECT_EQ(written["processor"]["model"], nullptr);  // what is not known is null
  std::string error;
  // The record goes through text and comes back as plain json, which sorts its keys. Their order
  // returns when the Machine that was read is converted to ordered_json again, so the two dumps
  // below can be compared as strings.
  std::optional<Machine> read = ReadMachine(nlohmann::json::parse(written.dump()), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(nlohmann::ordered_json(*read).dump(), written.dump());

  // Whole numbers only where the member is one, within its type's range:
  // a conversion out of range is never made.
  const char* refused[] = {R"({"schema": "marnoscope-result/1"})", R"([1, 2])",
                           R"({"schema": "marnoscope-machine/1", "processor": {"family": "six"}})",
                           R"({"schema": "marnoscope-machine/1", "memory": {"total_bytes": 1e30}})",
                           R"({"schema": "marnoscope-machine/1", "memory": {"total_bytes": 18446744073709551615}})",
                           R"({"schema": "marnoscope-machine/1", "memory": {"numa_nodes": 1.5}})",
                           R"({"schema": "marnoscope-machine/1", "processor": {"family": -1}})",
                           R"({"schema": "marnoscope-machine/1", "processor": {"model": 4294967296}})"};
  for (const char* text : refused) {
    // Cleared for each text, or the message of an earlier refusal would satisfy the check that
    // this one gave a reason.
    error.clear();
    EXPECT_FALSE(ReadMachine(nlohmann::json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // A whole number written with an exponent is that number.
  read = ReadMachine(nlohmann::json::parse(R"({"schema": "marnoscope-machine/1", "memory": {"total_bytes": 2e9}})"),
                     &error);
  ASSERT_TRUE(read) << error;
  // The JSON library holds 2e9 as a floating-point number, so the reader has to judge by the value
  // and not by the JSON type: 2e9 is whole and in range, while 1.5 and 1e30 above are refused.
  EXPECT_EQ(read->memory.totalBytes, 2000000000);
  // Its text is bounded: a record of more than 1 MiB is not parsed.
  const std::string big = R"({"schema": "marnoscope-machine/1", "host_name": ")" + std::string(1 << 20, 'x') + "\"}";
  // The host name alone is 1 << 20 characters, exactly 1 MiB, and the JSON around it takes the
  // text over the limit.
  EXPECT_FALSE(ParseMachineRecord(big, &error));
  EXPECT_EQ(error, "larger than 1 MiB, which no machine record is");
  EXPECT_TRUE(ParseMachineRecord(written.dump(), &error));
}

// Unlike LabelText, this keeps what each replaced byte was, as a backslash, an x and two
// lower-case hex digits: the byte 0x7f becomes \x7f.
TEST(EscapedText, ValidPrintableUtf8StaysAndEveryOtherByteIsWrittenAsItsCode) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"r\xc3\xa9sultats.txt", "r\xc3\xa9sultats.txt"},
      {"C:\\runs\\r.txt", "C:\\runs\\r.txt"},  // a backslash stays
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"\xc2\x85\xe2\x82", "\\xc2\\x85\\xe2\\x82"},  // a C1 control, a sequence cut short
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedText(c.text), c.shown) << c.text;
}
