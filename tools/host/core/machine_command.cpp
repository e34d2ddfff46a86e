// The machine command of both hosts (machine_command.h).
#include "host/core/machine_command.h"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

// Fills in only what the report knows: without a signature the family, model and stepping of `p`
// stay as they were, and so does the hypervisor when none is reported.
void TakeCpuidReport(const marnoscope::results::CpuidReport& report, marnoscope::results::MachineProcessor* p) {
  p->brand = report.brandString;
  p->vendor = report.vendor;
  if (report.signature) {
    const marnoscope::results::Signature& s = *report.signature;
    // Both tests look at the base family, before anything is added. Family 15 with extended family
    // 8 gives 23; in family 6, model 14 with extended model 9 gives 14 + 144 = 158.
    p->family = s.family == 15 ? s.family + s.extendedFamily : s.family;
    p->model = s.family == 6 || s.family == 15 ? s.model + (s.extendedModel << 4) : s.model;
    p->stepping = s.stepping;
  }
  if (report.hypervisor) p->hypervisor = report.hypervisorVendor;
}

bool IsMachineCommand(int argc, const char* const* argv) { return argc >= 2 && strcmp(argv[1], "machine") == 0; }

int RunMachineCommand(int argc, const char* const* argv, const MachineSystem& system) {
  std::string out;
  bool withIds = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--with-ids") == 0) {
      withIds = true;
    } else if ((strcmp(argv[i], "-o") == 0 || strcmp(argv[i], "/o") == 0) && i + 1 < argc && argv[i + 1][0]) {
      out = argv[++i];
    } else {
      fprintf(stderr, "marnoscope: machine: %s: the machine command takes -o FILE and --with-ids only\n", argv[i]);
      return 2;
    }
  }
  // The replace handler puts a substitute character for bytes that are not UTF-8; by default the
  // library would throw on them.
  std::string text = nlohmann::ordered_json(system.facts(withIds)).dump(2, ' ', false,
                                                                        nlohmann::ordered_json::error_handler_t::replace) +
                     "\n";
  if (out.empty()) {
    fputs(text.c_str(), stdout);
    // The text may still sit in the stream's buffer, so an error such as a full disk can show only
    // at the flush.
    if (fflush(stdout) != 0 || ferror(stdout)) {
      fprintf(stderr, "marnoscope: machine: cannot write the record to standard output\n");
      return 1;
    }
    return 0;
  }
  std::string error;
  if (!system.writeWhole(out, text, &error)) {
    fprintf(stderr, "marnoscope: machine: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
