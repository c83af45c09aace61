// The table of parameter keys that the study tools check and vary (core/parameter_keys.h)
// names exactly the keys the model reads, with their types.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "core/parameter_keys.h"
#include "model/model.h"
#include "support/model_dir.h"

namespace core {
// A failing row is named by its key.
void PrintTo(const ParameterKey& k, std::ostream* os) { *os << k.name; }
}  // namespace core

using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

const char* const kTypeNames[] = {"text", "integer", "real", "colour"};

// The keys a model made in a directory with an empty view.v says it did not find.
std::set<std::string> keysTheModelReads() {
  ModelDir dir;
  dir.write("view.v", "[Main]\n");
  ErrCapture err;
  { MyModel model(nullptr); }
  std::set<std::string> keys;
  std::istringstream lines(err.text());
  const std::string marker = "section [Main]: key ";
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(marker);
    if (at == std::string::npos) continue;
    const auto start = at + marker.size();
    keys.insert(line.substr(start, line.find(' ', start) - start));
  }
  return keys;
}

TEST(ParameterKeys, TheTableNamesEveryKeyTheModelReadsAndNoOther) {
  std::set<std::string> table;
  for (const core::ParameterKey& k : core::kParameterKeys) table.insert(k.name);
  EXPECT_EQ(table.size(), std::size(core::kParameterKeys)) << "a key listed twice";
  EXPECT_EQ(table, keysTheModelReads());
}

// A value of the wrong type for its key is reported by the model, so the table's type
// is the one the model reads the key with.
class KeyType : public ::testing::TestWithParam<core::ParameterKey> {};

TEST_P(KeyType, IsTheTypeTheModelReadsItWith) {
  const core::ParameterKey& k = GetParam();
  ModelDir dir;
  // "1.5" is a real but no integer; "x" is no number; text takes anything.
  const std::string value = k.type == core::ParameterKey::Integer ? "1.5" : "x";
  dir.writeModel("", {{k.name, value}});
  ErrCapture err;
  { MyModel model(nullptr); }
  // The three-number reader keeps its own wording ("...[Main]BackColor value x").
  const std::string text = err.text();
  const bool reported = text.find(std::string("key ") + k.name + ":") != std::string::npos ||
                        text.find(std::string("]") + k.name + " value") != std::string::npos;
  EXPECT_EQ(reported, k.type != core::ParameterKey::Text) << kTypeNames[k.type] << "\n"
                                                         << text;
}

INSTANTIATE_TEST_SUITE_P(ParameterKeys, KeyType, ::testing::ValuesIn(core::kParameterKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
