// What the tests of runs split within a file share: a result document
// with its line numbers moved on, as the same run reads at a later place
// in a joined file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

// The document of a run with every line number moved on by `offset`.
inline nlohmann::json Shifted(nlohmann::json j, int64_t offset) {
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      if (key == "line" && value.is_number_integer() && value.get<int64_t>() > 0)
        value = value.get<int64_t>() + offset;
      else
        value = Shifted(value, offset);
    }
  } else if (j.is_array()) {
    for (auto& item : j) item = Shifted(item, offset);
  }
  return j;
}
