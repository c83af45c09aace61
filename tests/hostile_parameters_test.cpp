// Hostile parameter files: whatever "view.v" holds, the model is built, says what it
// could not use, and steps and draws without reading outside its record.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "model.h"
#include "model_dir.h"

using testing_support::CoutCapture;
using testing_support::defaultParameters;
using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

using Values = std::map<std::string, std::string>;

// The kind of value a key takes decides two things in the expectations: what a failed read leaves
// in the member (see zeros) and which wording the complaint uses (see everyValueUnreadable).
enum class KeyType { Text, Integer, Real, Vector };

// The model's keys, in the order it reads them.
const std::pair<const char*, KeyType> kKeys[] = {
    {"InFile", KeyType::Text},       {"OutFile", KeyType::Text},
    {"DebugLevel", KeyType::Integer}, {"ZoomRadius", KeyType::Real},
    {"MinPrims", KeyType::Integer},  {"MaxPrims", KeyType::Integer},
    {"Distance", KeyType::Real},     {"BackColor", KeyType::Vector},
    {"RingColor", KeyType::Integer}, {"PrimColor", KeyType::Integer},
    {"P1Color", KeyType::Integer},   {"PrimSize", KeyType::Real},
    {"PrimSect", KeyType::Integer},  {"RingPoints", KeyType::Integer},
    {"InhibScale", KeyType::Real},   {"idPrimColor", KeyType::Integer},
    {"alpha", KeyType::Real},        {"beta", KeyType::Real},
};

// Prints with the stream's default format of six significant digits, so expected values must be
// spelled the way a stream prints them: "0.5" rather than "0.50", "inf" rather than "infinity".
template <typename T>
std::string text(const T& v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Every parameter member, as text keyed by its parameter's name.
Values valuesOf(const MyModel& m) {
  // The three BackColor parts are joined by single blanks, so an expected colour has to be written
  // in that form too, as in "0.25 0.5 0.75".
  return {{"InFile", m.inFileName},
          {"OutFile", m.outFileName},
          {"DebugLevel", text(m.debugLevel)},
          {"ZoomRadius", text(m.zoomRadius)},
          {"MinPrims", text(m.minPrims)},
          {"MaxPrims", text(m.maxPrims)},
          {"Distance", text(m.distance)},
          {"BackColor", text(m.backColor[0]) + " " + text(m.backColor[1]) + " " +
                            text(m.backColor[2])},
          {"RingColor", text(m.ringColor)},
          {"PrimColor", text(m.primColor)},
          {"P1Color", text(m.p1Color)},
          {"PrimSize", text(m.primSize)},
          {"PrimSect", text(m.primSect)},
          {"RingPoints", text(m.ringPoints)},
          {"InhibScale", text(m.inhibScale)},
          {"idPrimColor", text(m.idPrimColor)},
          {"alpha", text(m.alpha)},
          {"beta", text(m.beta)}};
}

// Going through a map sorts the keys by name, so a file built from these values lists them in
// another order than kKeys, where the model's reading order is kept.
Values defaults() {
  Values v;
  for (const auto& [key, value] : defaultParameters()) v[key] = value;
  return v;
}

// What a model holds when no key could be read.
Values zeros() {
  Values v;
  for (const auto& [key, type] : kKeys)
    v[key] = type == KeyType::Text ? "" : type == KeyType::Vector ? "0 0 0" : "0";
  return v;
}

// Takes the base by value, so the caller's map stays as it was. An entry in `changes` replaces the
// one with the same key, or is added if there is none.
Values with(Values v, const Values& changes) {
  for (const auto& [key, value] : changes) v[key] = value;
  return v;
}

// A parameter file of the default parameters with `changes`; a value "<none>" drops
// the key.
std::string viewOf(const Values& changes = {}, const std::string& eol = "\n") {
  // The header has to stay the first six characters of the text: the case with the keys in another
  // section cuts it off with substr(6) and puts "[Other]" in its place.
  std::string view = "[Main]" + eol;
  for (const auto& [key, value] : with(defaults(), changes))
    if (value != "<none>") view += key + ": " + value + eol;
  return view;
}

std::string notFound(const std::string& key) {
  return "Parameter file view.v, section [Main]: key " + key + " not found\n";
}

// BackColor is reported in a different form, without quotes and without saying what was expected,
// so `expected` is ignored for it and may be left out.
std::string unreadable(const std::string& key, const std::string& value,
                       const std::string& expected = "") {
  return key == "BackColor"
             ? "Parms::operator():Error getting value for key [Main]BackColor value " + value + "\n"
             : "Parameter file view.v, section [Main], key " + key + ": value \"" + value +
                   "\" is not " + expected + "\n";
}

// Used for text that is an integer but does not fit an int, such as 2147483648. Text that is no
// number at all, such as "many", is reported as not "an integer".
const std::string kIntRange = "an integer from -2147483648 to 2147483647";

// Both files are tried even when the first fails, input before output. The order counts because
// the whole error text is compared.
const std::string kNoFiles =
    "MyModel: cannot open input file \"\" for reading: No such file or directory\n"
    "MyModel: cannot open output file \"\" for writing: No such file or directory\n";

// One complaint per key in the order of kKeys, then the two failed opens. Moving an entry in kKeys
// therefore changes the expected text.
std::string everyKeyMissing() {
  std::string err;
  for (const auto& [key, type] : kKeys) err += notFound(key);
  return err + kNoFiles;
}

// Text keys accept whatever they are given, so they add no complaint here and `value` becomes both
// file names. The input file does not exist and is reported; the output file can be created under
// that name, so nothing is said about it.
std::string everyValueUnreadable(const std::string& value) {
  std::string err;
  for (const auto& [key, type] : kKeys)
    if (type != KeyType::Text)
      err += unreadable(key, value, type == KeyType::Integer ? "an integer" : "a number");
  return err + "MyModel: cannot open input file \"" + value +
         "\" for reading: No such file or directory\n";
}

// The junk comes first and the good value second. The case expects no message, so a value that a
// later line replaces must not be complained about.
std::string everyKeyTwice() {
  std::string view = "[Main]\n";
  for (const auto& [key, value] : defaults()) view += key + ": junk\n" + key + ": " + value + "\n";
  return view;
}

// A fixed seed makes the bytes the same in each run, so a failure can be repeated. The cast keeps
// the low eight bits of each random number, which lets NUL and newline occur.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// What stands under the name view.v when the model is built: a regular file, nothing, or a
// directory.
enum class Place { File, Missing, Directory };

// `err` and `values` are compared whole, so a case has to give the complete error text and a value
// for each key in valuesOf. Starting from defaults() or zeros() and applying with() takes care of
// the latter.
struct ParmCase {
  std::string name;
  std::string view;  // the parameter file
  std::string err;   // everything the model writes on util::err
  Values values;     // every parameter member afterwards
  Place place = Place::File;
};

std::vector<ParmCase> parmCases() {
  const std::string mb(1 << 20, '1');
  const std::string longName(1 << 20, 'n');
  // 1,048,576 zeros after the point and then a 1, which is 10 to the power -1048577. That is far
  // below the smallest double, and the case expects a complaint and 0, not a silent rounding to 0.
  const std::string tiny = "0." + std::string(1 << 20, '0') + "1";
  // Where one value is bad, only that member is expected to be 0 and the others keep their
  // defaults, so a bad value must not stop the keys around it from being read. The last line for a
  // key counts even when it is bad: "RingPoints: many" after a good value leaves 0, not the
  // earlier number.
  return {
      {"every key missing", "[Main]\n", everyKeyMissing(), zeros()},
      {"an empty file", "", everyKeyMissing(), zeros()},
      {"every key in another section", "[Other]" + viewOf().substr(6), everyKeyMissing(),
       zeros()},
      {"no parameter file", "",
       "Parameter file view.v cannot be opened: No such file or directory; no parameter is read\n" +
           kNoFiles,
       zeros(), Place::Missing},
      {"a directory for a parameter file", "",
       "Parameter file view.v is a directory, not a regular file; no parameter is read\n" +
           kNoFiles,
       zeros(), Place::Directory},
      {"every value unreadable", "[Main]\n" + [] {
         std::string v;
         for (const auto& [key, type] : kKeys) v += std::string(key) + ": ?!\n";
         return v;
       }(),
       everyValueUnreadable("?!"), with(zeros(), {{"InFile", "?!"}, {"OutFile", "?!"}})},
      {"every key twice, the last one good", everyKeyTwice(), "", defaults()},
      {"a bad last value after a good one", viewOf() + "RingPoints: many\n",
       unreadable("RingPoints", "many", "an integer"), with(defaults(), {{"RingPoints", "0"}})},
      {"1 MB of digits for an integer", viewOf({{"MinPrims", mb}}), unreadable("MinPrims", mb, kIntRange),
       with(defaults(), {{"MinPrims", "0"}})},
      {"1 MB decimal that underflows", viewOf({{"Distance", tiny}}), unreadable("Distance", tiny, "a number"),
       with(defaults(), {{"Distance", "0"}})},
      {"1 MB BackColor: three numbers, then the rest unread",
       viewOf({{"BackColor", "0.25 0.5 0.75 " + mb}}), "",
       with(defaults(), {{"BackColor", "0.25 0.5 0.75"}})},
      {"1 MB input file name", viewOf({{"InFile", longName}}),
       "MyModel: cannot open input file \"" + longName + "\" for reading: File name too long\n",
       with(defaults(), {{"InFile", longName}})},
      {"1 MB comment", "#" + mb + "\n" + viewOf(), "", defaults()},
      {"control bytes and NUL in a value", viewOf({{"RingColor", std::string("\x01\x02\0\x7f", 4)}}),
       unreadable("RingColor", std::string("\x01\x02\0\x7f", 4), "an integer"),
       with(defaults(), {{"RingColor", "0"}})},
      {"random binary after the keys", viewOf() + randomBytes(4096, 7), "", defaults()},
      {"no final newline", viewOf({{"beta", "<none>"}}) + "beta: 0.5", "",
       with(defaults(), {{"beta", "0.5"}})},
      {"CRLF line ends", viewOf({}, "\r\n"), "", defaults()},
      {"numbers out of an int's range", viewOf({{"MaxPrims", "2147483648"}}),
       unreadable("MaxPrims", "2147483648", kIntRange), with(defaults(), {{"MaxPrims", "0"}})},
      {"nan and inf are reals", viewOf({{"alpha", "nan"}, {"beta", "inf"}}), "",
       with(defaults(), {{"alpha", "nan"}, {"beta", "inf"}})},
      {"1e400 is out of a real's range", viewOf({{"alpha", "1e400"}}),
       unreadable("alpha", "1e400", "a number"), with(defaults(), {{"alpha", "0"}})},
      {"negative PrimSect and RingPoints",
       viewOf({{"PrimSect", "-5"}, {"RingPoints", "-2147483648"}}), "",
       with(defaults(), {{"PrimSect", "-5"}, {"RingPoints", "-2147483648"}})},
      {"the most negative windows",
       viewOf({{"MinPrims", "-2147483648"}, {"MaxPrims", "-2147483648"}}), "",
       with(defaults(), {{"MinPrims", "-2147483648"}, {"MaxPrims", "-2147483648"}})},
      {"MaxPrims -2147483647", viewOf({{"MaxPrims", "-2147483647"}}), "",
       with(defaults(), {{"MaxPrims", "-2147483647"}})},
      {"the largest windows", viewOf({{"MinPrims", "2147483647"}, {"MaxPrims", "2147483647"}}),
       "", with(defaults(), {{"MinPrims", "2147483647"}, {"MaxPrims", "2147483647"}})},
  };
}

// A final newline adds no empty line, and a last line without one is still returned.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostileParameters, WhatTheModelReadsAndSays) {
  for (const ParmCase& c : parmCases()) {
    SCOPED_TRACE(c.name);
    ModelDir dir;
    dir.writeModel("7 0 137.5 1 137.5 2\n8 0 137.5 1\n");
    // The name has to be free before the case puts its own file or directory there, or leaves it
    // missing.
    std::filesystem::remove("view.v");
    if (c.place == Place::File) dir.write("view.v", c.view);
    if (c.place == Place::Directory) std::filesystem::create_directory("view.v");
    // Both captures start before the model is built, because the constructor already reads the
    // parameters and opens the files.
    ErrCapture err;
    CoutCapture out;
    {
      MyModel m(nullptr);
      // Checked before the first step, so the text holds just what building the model reported.
      EXPECT_EQ(err.text(), c.err);
      EXPECT_EQ(valuesOf(m), c.values);
      // With no current OpenGL context the drawing's calls do nothing; what counts
      // here is that its loops stay inside the record whatever the parameters.
      for (int i = 0; i < 12; ++i) {
        m.step();
        m.draw();
        // The index is 0 exactly when no record is loaded, and this has to hold after each step,
        // not only at the end.
        EXPECT_EQ(m.curPrim == 0, m.prims.empty());
      }
    }
    // Every analysis line has its result record.
    if (!dir.exists(c.values.at("OutFile")) || c.values.at("OutFile").empty()) continue;
    std::vector<std::string> records = linesOf(dir.read(c.values.at("OutFile")));
    // Stops the test here if the header is missing, since erasing the first element of an empty
    // vector is undefined.
    ASSERT_FALSE(records.empty());
    records.erase(records.begin());
    std::vector<std::string> analyses;
    // An analysis line has a seventh value that the record lacks. Cutting after the last comma
    // turns "a,b,c,d,e,f,g" into "a,b,c,d,e,f,", which is the record's form.
    for (const std::string& line : linesOf(out.text()))
      analyses.push_back(line.substr(0, line.rfind(',') + 1));
    EXPECT_EQ(records, analyses);
  }
}

// Without a ring to sample, the least inhibition keeps its starting value.
TEST(HostileParameters, NegativeRingPointsSampleNothing) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n", {{"RingPoints", "-4"}, {"PrimSect", "-1"}});
  MyModel m(nullptr);
  CoutCapture out;
  m.step();
  m.draw();
  // 1e+101 and 0 are the starting values of the least and greatest inhibition. The actual one
  // needs no ring: the acting primordium has age 1 and lies about 2.819 away, and 2.71828^-2.819 *
  // 2.71828^-1 is about 0.0219.
  EXPECT_EQ(dir.read("out.csv"),
            "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n7,0,1,1e+101,0,0.0219414,\n");
}

// A very negative MinPrims lets the cycle run on past the record's end with empty
// windows; the index of the next primordium must still fit in an int, so the record
// ends before the largest one.
TEST(HostileParameters, TheCycleStopsBeforeTheLargestIndex) {
  // Added to an index near INT_MAX, the first of these leaves the range of int upwards, while the
  // second brings the window's end below zero.
  for (const char* maxPrims : {"2147483647", "-2147483648", "5"}) {
    SCOPED_TRACE(maxPrims);
    ModelDir dir;
    dir.writeModel("7 0 137.5 1 137.5 2\n8 0 137.5 1\n",
                   {{"MinPrims", "-2147483648"}, {"MaxPrims", maxPrims}});
    MyModel m(nullptr);
    CoutCapture out;
    m.step();
    ASSERT_EQ(m.prims.size(), 3u);
    // Set by hand, since stepping here from 1 would take about two billion steps. The record must
    // already be loaded, which the first step did.
    m.curPrim = INT_MAX - 2;
    m.step();
    EXPECT_EQ(m.curPrim, INT_MAX - 1);
    m.step();
    EXPECT_EQ(m.curPrim, INT_MAX);
    m.step();
    EXPECT_EQ(m.curPrim, 0) << "the record ends rather than the index overflow";
    EXPECT_TRUE(m.prims.empty());
    m.step();
    EXPECT_EQ(m.dataId, 8) << "the next record follows";
    EXPECT_EQ(m.curPrim, 1);

    const std::vector<std::string> lines = linesOf(out.text());
    // One line from the first step, two from the indices INT_MAX - 2 and INT_MAX - 1, and one from
    // record 8. The step that ends the record prints nothing.
    ASSERT_EQ(lines.size(), 4u);
    const long long maxWindow = std::stoll(maxPrims);
    for (int i = 1; i < 3; ++i) {
      const long long c = INT_MAX - 3 + i;
      // The window ends at c + MaxPrims or at the last index, 2, whichever is smaller; long long
      // keeps the sum from overflowing. For MaxPrims -2147483648 and c = 2147483645 the end is -3
      // and the count -2147483648, which still is not below MinPrims.
      const long long l = std::min(c + maxWindow, 2LL);
      // A match at position 0 makes this a prefix test. The seventh value, a quotient of two
      // zeros, is left unchecked.
      EXPECT_EQ(lines[i].rfind("7," + std::to_string(c) + "," + std::to_string(l - c) + ",0,0,0,", 0),
                0u)
          << lines[i];
    }
  }
}

}  // namespace
