// Fuzzes the reading of a fleet's folders: the input names files and gives
// their bytes, the files are made in a folder of machines' folders, and
// the fleet is read from it strictly and leniently, then screened. A
// strict reading that passes reads what the lenient one reads, and no
// machine is without its record or its runs.
//
// The input: pieces split at zero bytes, a name then its bytes, in turn. A
// name is a file of the fleet's folder, or of a machine's folder within it
// ("m1/machine.json"); bytes other than letters, digits, '.', '-' and '_'
// are left out of each of its parts, and "." and ".." are no part.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fleet/fleet_fuzz_input.h"

namespace {

std::string NamePart(const std::string& part) {
  std::string kept;
  for (char c : part)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
      kept += c;
  if (kept == "." || kept == "..") return "";
  return kept.substr(0, 64);
}

// The path in `folder` that `name` gives, its machine's folder made; "" for none.
std::string PathOf(const std::string& folder, const std::string& name) {
  size_t slash = name.find('/');
  std::string file = NamePart(name.substr(slash == std::string::npos ? 0 : slash + 1));
  if (file.empty()) return "";
  if (slash == std::string::npos) return folder + "/" + file;
  std::string machine = NamePart(name.substr(0, slash));
  if (machine.empty()) return "";
  mkdir((folder + "/" + machine).c_str(), 0700);
  return folder + "/" + machine + "/" + file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) pieces.emplace_back();
    else pieces.back() += char(data[i]);
  }
  const std::string folder = NewFuzzFolder();
  size_t records = 0;
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    std::string path = PathOf(folder, pieces[i]);
    if (path.empty()) continue;
    if (path.size() > 13 && path.compare(path.size() - 13, 13, "/machine.json") == 0) ++records;
    WriteFuzzFile(path, pieces[i + 1]);
  }
  FleetInput strict, lenient;
  int strictStatus = ReadFleetQuietly({folder}, false, 1, &strict);
  ReadFleetQuietly({folder}, true, 1, &lenient);
  Require(lenient.machines.size() <= records);
  for (const auto& machine : lenient.machines) Require(!machine.runs.empty());
  if (strictStatus == 0) Require(FleetSummary(strict) == FleetSummary(lenient));
  RemoveFuzzFolder(folder);
  ScreenAndWrite(std::move(lenient));
  return 0;
}
