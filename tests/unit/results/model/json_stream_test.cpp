// The streaming writer against nlohmann's dump of the same tree: every
// document the report streams must read byte for byte as the tree did.
#include "results/model/json_stream.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace marnoscope::results {
namespace {

using ordered_json = nlohmann::ordered_json;

void Stream(JsonStream& w, const ordered_json& j) {
  switch (j.type()) {
    case ordered_json::value_t::object:
      w.Object();
      for (const auto& [key, value] : j.items()) {
        w.Key(std::string_view(key));
        Stream(w, value);
      }
      w.End();
      break;
    case ordered_json::value_t::array:
      w.Array();
      for (const ordered_json& value : j) Stream(w, value);
      w.End();
      break;
    case ordered_json::value_t::string: w.String(j.get_ref<const std::string&>()); break;
    case ordered_json::value_t::boolean: w.Bool(j.get<bool>()); break;
    case ordered_json::value_t::number_integer: w.Integer(j.get<int64_t>()); break;
    case ordered_json::value_t::number_unsigned: w.Unsigned(j.get<uint64_t>()); break;
    case ordered_json::value_t::number_float: w.Double(j.get<double>()); break;
    default: w.Null(); break;
  }
}

std::string Streamed(const ordered_json& j, int indent, int depth = 0) {
  std::string text;
  JsonStream w(&text, indent, depth);
  Stream(w, j);
  w.Finish();
  return text;
}

std::string Dumped(const ordered_json& j, int indent) {
  return j.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

TEST(JsonStream, WritesWhatNlohmannDumps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ordered_json value;
  };
  const Case cases[] = {
      {"empty object and array", ordered_json::parse(R"({"a":{},"b":[],"c":[{}],"d":[[]]})")},
      {"nesting", ordered_json::parse(R"({"a":{"b":[1,{"c":[true,false,null]}]},"e":"f"})")},
      {"escapes", ordered_json{{"q\"k", "a\"b\\c\n\t\r\b\f\x01\x1f\x7f /"}}},
      {"UTF-8 and bytes that are not", ordered_json{{"k", "\xc3\xa9\xe2\x82\xac"}, {"bad", "a\xff" "b\xc3"}}},
      {"doubles",
       ordered_json::array({0.0, -0.0, 1.0, -1.5, 0.1, 1e-5, 1e-4, 123456789012345.0, 1e15, 1e16, 1e21,
                            5e-324, 1.7976931348623157e308, 2.0 / 3, 1000.0, -5.0, 999999999999999.0,
                            -999999999999999.0, 4503599627370497.0, 9007199254740993.0})},
      {"not finite", ordered_json::array({std::nan(""), inf, -inf})},
      {"integers", ordered_json::array({0, -1, INT64_MIN, INT64_MAX, UINT64_MAX, uint32_t(4294967295u)})},
      {"a lone value", ordered_json("text")},
  };
  for (const Case& c : cases)
    for (int indent : {-1, 2, 4}) EXPECT_EQ(Streamed(c.value, indent), Dumped(c.value, indent)) << c.what << " " << indent;
}

// Random trees, deep and wide, in both forms; and a document written into
// a larger one at its depth.
TEST(JsonStream, RandomTreesReadAsDumped) {
  std::mt19937_64 random(7);
  const std::string bytes = "ab \"\\\n\x01\xc3\xa9\xff{}[]:,0";
  std::function<ordered_json(int)> make = [&](int depth) -> ordered_json {
    switch (random() % (depth > 4 ? 5 : 7)) {
      case 0: return nullptr;
      case 1: return bool(random() % 2);
      case 2: return int64_t(random()) >> (random() % 64);
      case 3:
        // Whole and not, large and small.
        if (random() % 2) return double(int64_t(random()) >> (random() % 64));
        return std::ldexp(double(int64_t(random())), int(random() % 200) - 100);
      case 4: {
        std::string s;
        for (size_t n = random() % 8; n > 0; --n) s += bytes[random() % bytes.size()];
        return s;
      }
      case 5: {
        ordered_json a = ordered_json::array();
        for (size_t n = random() % 5; n > 0; --n) a.push_back(make(depth + 1));
        return a;
      }
      default: {
        ordered_json o = ordered_json::object();
        for (size_t n = random() % 5; n > 0; --n) o["k" + std::to_string(random() % 100)] = make(depth + 1);
        return o;
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    ordered_json j = make(0);
    ASSERT_EQ(Streamed(j, -1), Dumped(j, -1)) << i;
    ASSERT_EQ(Streamed(j, 2), Dumped(j, 2)) << i;
    ordered_json outer = ordered_json::array({j});
    std::string inner = Dumped(outer, 2);
    ASSERT_EQ("[\n  " + Streamed(j, 2, 1) + "\n]", inner) << i;
  }
}

// Numbers as results print them (a few decimal places), their neighbours a
// unit in the last place away, decimals on the edges of the fixed form, and
// doubles of every size: the digits are nlohmann's.
TEST(JsonStream, DoublesAsDumped) {
  std::mt19937_64 random(11);
  std::vector<double> values = {1e-3, 0.001, 0.0015, 999999999.999999, 1e9 - 1e-6, 0.1, 0.2, 0.3, 2.675,
                                1.005, 4.35, 0.07, 123456.789012, 8589934.592, 0.5, 0.25, 0.125, 1.0 / 1024};
  for (int i = 0; i < 300000; ++i) {
    const int places = int(random() % 7);
    const double scale = std::pow(10.0, places);
    const double digits = double(random() % uint64_t(std::pow(10.0, 1 + random() % 15)));
    const double decimal = digits / scale;
    values.push_back(decimal);
    values.push_back(std::nextafter(decimal, 0.0));
    values.push_back(std::nextafter(decimal, 1e300));
    values.push_back(std::ldexp(double(random() >> 11), int(random() % 80) - 70));
  }
  for (double v : values) {
    for (double value : {v, -v}) {
      const ordered_json j = value;
      ASSERT_EQ(Streamed(j, -1), Dumped(j, -1)) << std::hexfloat << value;
    }
  }
}

// Text already in the string stays; what is written follows it, and the
// room kept beyond it is gone once the stream ends.
TEST(JsonStream, AppendsToWhatIsThere) {
  std::string text = "row: ";
  {
    JsonStream w(&text, -1);
    w.Object().Member("a", 1).Member("b", std::optional<double>()).Key("c").Raw("{\"x\":1}").End();
  }
  EXPECT_EQ(text, R"(row: {"a":1,"b":null,"c":{"x":1}})");
  // A buffer reused from document to document: each is written from its
  // front, a shorter one after a longer one too.
  std::string buffer;
  for (const char* value : {"a long text, longer than the next", "short"}) {
    JsonStream w(&buffer, 2, 0, JsonStream::Buffer::kReuse);
    w.Object().Member("k", value).End();
    EXPECT_EQ(w.Text(), Dumped(ordered_json{{"k", value}}, 2));
  }
}

}  // namespace
}  // namespace marnoscope::results
