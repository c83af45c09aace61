// The parameter file reader, and the model's parameters whatever "view.v" holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "host/parms.h"
#include "support/lines.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::CoutCapture;
using testing_support::defaultParameters;
using testing_support::ErrCapture;
using testing_support::linesOf;
using testing_support::ModelDir;
using testing_support::testNameOf;

namespace {

// One file holds the syntax the reader accepts, and the final check demands that none of it draws
// a message at level 1.
TEST(ParameterFile, SyntaxSectionsCommentsAndTrimming) {
  ModelDir dir;
  dir.write("p.v",
            "# a comment\n"
            "   // another comment\n"
            "\n"
            "Loose: before any section\n"
            "[Main]\n"
            "  Name :   a value: with a colon   \n"
            "Count: 42\n"
            "Real: -1.5e3\n"
            "count: 7\n"
            "Empty:\n"
            "[Other]\n"
            "Count: 3\n");
  // Set up before the reader, so that anything said while the file is loaded is caught too.
  ErrCapture err;
  util::Parms p("p.v", 1);
  // empty starts with a text of its own, so that reading the empty value can be told from leaving
  // the variable alone.
  std::string name, empty = "unchanged", loose;
  int count = 0, lower = 0, other = 0;
  double real = 0;
  EXPECT_TRUE(p("Main", "Name", name));
  // The value is split off at the first colon only and trimmed at both ends, while the blanks
  // inside it stay.
  EXPECT_EQ(name, "a value: with a colon");
  EXPECT_TRUE(p("Main", "Count", count));
  EXPECT_EQ(count, 42);
  EXPECT_TRUE(p("Main", "count", lower)) << "keys are case-sensitive";
  EXPECT_EQ(lower, 7);
  EXPECT_TRUE(p("Main", "Real", real));
  EXPECT_EQ(real, -1500.0);
  EXPECT_TRUE(p("Main", "Empty", empty));
  EXPECT_EQ(empty, "");
  // Main has a Count of its own, 42; the 3 shows that the section takes part in the lookup.
  EXPECT_TRUE(p("Other", "Count", other));
  EXPECT_EQ(other, 3);
  // Entries above the first heading are found under the empty section name.
  EXPECT_TRUE(p("", "Loose", loose));
  EXPECT_EQ(loose, "before any section");
  EXPECT_EQ(err.text(), "");
}

// Text given directly is read as the same bytes in a file would be, messages and all.
TEST(ParameterFile, TextReadsAsTheFileWould) {
  // The text packs in what could differ between the two ways of reading: a byte order mark,
  // carriage returns, a repeated key, a decimal comma, a line without a colon and a key that is
  // not asked for.
  const std::string content =
      "\xEF\xBB\xBF[Main]\r\nCount: 4\r\nCount: 5\r\nReal: 1,5\r\nwords\r\nTypo: 1\r\n";
  // Both readers are put through the same calls in the same order, so their messages can be
  // compared as whole texts. Each && goes on only if the result before it was as expected; a
  // failure early in the chain would skip the later lookups and change the messages too.
  auto readAll = [](util::Parms& p) {
    int count = 0;
    double real = 0;
    std::string missing;
    // Tpyo is asked for although the file has Typo: the names asked for are the known ones, so the
    // unused Typo can be reported with Tpyo as its suggestion.
    const bool ok = p("Main", "Count", count) && !p("Main", "Real", real) &&
                    !p("Main", "Tpyo", missing);
    // This must follow the lookups, because a key counts as unused only when none of them has
    // asked for it.
    p.reportUnusedKeys();
    return std::to_string(ok) + " " + std::to_string(count) + " " + std::to_string(real);
  };
  ModelDir dir;
  dir.write("p.v", content);
  std::string fromFile, fromText, fileMessages, textMessages;
  {
    // Each reader has a block and a capture of its own, which keeps the two sets of messages
    // apart.
    ErrCapture err;
    util::Parms p("p.v", 2);
    fromFile = readAll(p);
    fileMessages = err.text();
  }
  {
    ErrCapture err;
    // The length is passed along with the bytes, and the name "p.v" is given so that the messages
    // name the same file as in the first block.
    util::Parms p(util::Parms::Text{QByteArray(content.data(), int(content.size())), "p.v"}, 2);
    EXPECT_TRUE(p.isLoaded());
    EXPECT_EQ(p.fileName(), "p.v");
    fromText = readAll(p);
    textMessages = err.text();
  }
  // The 1 says that all three lookups went as expected, 5 is the later Count, and Real stays 0
  // because "1,5" is not a number.
  EXPECT_EQ(fromFile, "1 5 0.000000");
  EXPECT_EQ(fromText, fromFile);
  EXPECT_NE(fileMessages.find("line 5: \"words\" is no"), std::string::npos) << fileMessages;
  EXPECT_NE(fileMessages.find("did you mean Tpyo?"), std::string::npos) << fileMessages;
  EXPECT_EQ(textMessages, fileMessages);
}

// extractValues hands out all the values of a key, while the typed read takes the last one. The
// repetition is mentioned from level 2 on, so the same file is read at both levels.
TEST(ParameterFile, RepeatedKeysListInFileOrderAndUseTheLast) {
  ModelDir dir;
  dir.write("p.v", "[Main]\nN: 1\nN: 2\nN: 3\n");
  {
    ErrCapture err;
    util::Parms p("p.v", 1);
    QStringList values;
    EXPECT_TRUE(p.extractValues("Main", "N", values));
    EXPECT_EQ(values, QStringList({"1", "2", "3"}));
    int n = 0;
    EXPECT_TRUE(p("Main", "N", n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(err.text(), "") << "no warning at level 1";
  }
  ErrCapture err;
  util::Parms p("p.v", 2);
  int n = 0;
  // The result is not looked at here, as the block above has checked it; the call is made for its
  // warning.
  p("Main", "N", n);
  EXPECT_EQ(err.text(), "Parameter file p.v, section [Main], key N: given 3 times, the last value is used\n");
}

// A key that cannot be read as the wanted type. isInt chooses between the int and the double
// overload of the reader.
struct KeyCase {
  const char* name;
  const char* key;
  bool isInt;
  const char* message;  // at level 1
};

// GoogleTest prints a parameter through this function when a test fails; without it a struct
// appears as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// A number must fill the whole value: "12x" is not taken as 12, nor "1.5 2" as 1.5. The range is
// named only where the text is an integer that does not fit an int, as with 99999999999.
const KeyCase kKeyCases[] = {
      {"missing int", "Nope", true,
       "Parameter file p.v, section [Main]: key Nope not found\n"},
      {"int with trailing letters", "I", true,
       "Parameter file p.v, section [Main], key I: value \"12x\" is not an integer\n"},
      {"int out of range", "Big", true,
       "Parameter file p.v, section [Main], key Big: value \"99999999999\" is not an integer from "
       "-2147483648 to 2147483647\n"},
      {"two numbers for a double", "D", false,
       "Parameter file p.v, section [Main], key D: value \"1.5 2\" is not a number\n"},
      {"text for a double", "S", false,
       "Parameter file p.v, section [Main], key S: value \"ok\" is not a number\n"},
};

class UnusableKey : public ::testing::TestWithParam<KeyCase> {};

// The same lookup is made twice, at level 1 for its message and at level 0 for its silence.
TEST_P(UnusableKey, IsReportedAndLeavesTheValue) {
  const KeyCase& c = GetParam();
  ModelDir dir;
  dir.write("p.v", "[Main]\nI: 12x\nD: 1.5 2\nS: ok\nBig: 99999999999\n");
  {
    {
      ErrCapture err;
      util::Parms p("p.v", 1);
      // No value in the file is -7, so a zero or a partly read number written by a failed lookup
      // would show.
      int i = -7;
      double d = -7;
      // Only the overload chosen by isInt is called, and the variable of the other type keeps its
      // -7 without being tried.
      EXPECT_FALSE(c.isInt ? p("Main", c.key, i) : p("Main", c.key, d));
      EXPECT_EQ(i, -7) << "a failed read leaves the value unchanged";
      EXPECT_EQ(d, -7);
      EXPECT_EQ(err.text(), c.message);
    }
    // It is set up after the inner block has closed, so the first capture has ended and its
    // message cannot be counted here.
    ErrCapture quiet;
    util::Parms p("p.v", 0);
    int i = 0;
    double d = 0;
    c.isInt ? p("Main", c.key, i) : p("Main", c.key, d);
    EXPECT_EQ(quiet.text(), "") << "verbosity 0 is silent";
  }
}

// The names in the table hold blanks, which GoogleTest does not allow in a test name, so
// testNameOf has to convert them.
INSTANTIATE_TEST_SUITE_P(ParameterFile, UnusableKey, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return testNameOf(info.param.name); });

// A lookup in a file that could not be opened fails and keeps the caller's value, but adds no "not
// found" line of its own.
TEST(ParameterFile, AMissingFileIsOneLine) {
  ModelDir dir;
  ErrCapture err;
  util::Parms p("absent.v", 1);
  std::string s = "kept";
  EXPECT_FALSE(p("Main", "InFile", s));
  EXPECT_EQ(s, "kept");
  EXPECT_FALSE(p.isLoaded());
  const std::string text = err.text();
  // rfind with position 0 can match only at the start, so this tests for a prefix; the reason that
  // follows it comes from the system and is left open.
  EXPECT_EQ(text.rfind("Parameter file absent.v cannot be opened", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line, not one per key";
}

// The vector reader: the last value text, read component by component.
struct VectorCase {
  const char* name;
  const char* value;  // nullptr: the key is absent
  bool ok;
  // The components afterwards. The vector starts as 9 9 9, so a 9 here means that the component
  // was not written.
  double c0, c1, c2;
  bool message;
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// Fewer than three numbers are accepted if the text ends right after one: "0.5" sets the first
// component and leaves two nines. A component that cannot be read fails the whole read but keeps
// what came before it: "1,0,0" gives 1, then the comma stops the second, and the last two end as
// 0. An empty value fails at the first component, which becomes 0, and the others keep their 9.
const VectorCase kVectorCases[] = {
      {"three numbers", "0.2 0.4 0.6", true, 0.2, 0.4, 0.6, false},
      {"one number", "0.5", true, 0.5, 9, 9, false},
      {"two numbers", "0.5 0.25", true, 0.5, 0.25, 9, false},
      {"four numbers, the fourth ignored", "1 2 3 4", true, 1, 2, 3, false},
      {"tabs between numbers", "1\t2\t3", true, 1, 2, 3, false},
      {"commas", "1,0,0", false, 1, 0, 0, true},
      {"letters in the middle", "0.5 x 1", false, 0.5, 0, 0, true},
      {"empty value", "", false, 0, 9, 9, true},
      {"absent", nullptr, false, 9, 9, 9, false},
};

class VectorReader : public ::testing::TestWithParam<VectorCase> {};

// The components are checked even when the read fails, because this reader, unlike the ones for
// int and double, can leave a vector partly changed.
TEST_P(VectorReader, ReadsTheLastValue) {
  const VectorCase& c = GetParam();
  {
    ModelDir dir;
    // The reader trims the value, so a trailing blank needs a case of its own below.
    dir.write("p.v", c.value ? std::string("[Main]\nV: ") + c.value + "\n" : "[Main]\n");
    ErrCapture err;
    util::Parms p("p.v", 1);
    util::Vector<3, double> v(9, 9, 9);
    EXPECT_EQ(p("Main", "V", v), c.ok);
    EXPECT_EQ(v[0], c.c0);
    EXPECT_EQ(v[1], c.c1);
    EXPECT_EQ(v[2], c.c2);
    // c.value is joined in only when a message is expected, and the absent key, whose value is
    // null, expects none.
    const std::string expected =
        c.message ? std::string("Parms::operator():Error getting value for key [Main]V value ") +
                        c.value + "\n"
                  : std::string();
    // For the absent key only the result and the untouched components are checked.
    if (c.value) {
      EXPECT_EQ(err.text(), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ParameterFile, VectorReader, ::testing::ValuesIn(kVectorCases),
                         [](const auto& info) { return testNameOf(info.param.name); });

// readValue is handed the text directly, so white space that the file reader would trim away
// reaches the vector reader. No file is needed for this, and level 0 keeps the reader quiet about
// "none.v".
TEST(ParameterFile, VectorReaderValueTextRules) {
  util::Parms p("none.v", 0);
  util::Vector<3, double> v(9, 9, 9);
  // After 0.25 the blank is still unread, so the text is not at its end and a third number is
  // tried for and not found. The same text without the blank succeeds in the table above.
  EXPECT_FALSE(p.readValue("0.5 0.25 ", v)) << "white space after fewer than three numbers";
  EXPECT_EQ(v[0], 0.5);
  EXPECT_EQ(v[1], 0.25);
  EXPECT_EQ(v[2], 0.0) << "the failed extraction stores zero";
  // A fresh vector, so that the components left by the failed read cannot pass for results of this
  // one.
  util::Vector<3, double> w(9, 9, 9);
  EXPECT_TRUE(p.readValue("1 2 3 junk", w)) << "text after the third number is not looked at";
  EXPECT_EQ(w, (util::Vector<3, double>(1, 2, 3)));
}

// The parameter is the verbosity level.
class RepeatedVector : public ::testing::TestWithParam<int> {};

// The vector reader has its own wording for repeated keys, apart from the "given 3 times" of the
// int reader, but follows the same levels. The value is the last one at either level.
TEST_P(RepeatedVector, WarnsOnlyAboveLevelOne) {
  ModelDir dir;
  dir.write("p.v", "[Main]\nBackColor: 1 1 1\nBackColor: 0.1 0.2 0.3\n");
  const int level = GetParam();
  {
    ErrCapture err;
    util::Parms p("p.v", level);
    util::Vector<3, double> v;
    EXPECT_TRUE(p("Main", "BackColor", v));
    EXPECT_EQ(v, (util::Vector<3, double>(0.1, 0.2, 0.3)));
    EXPECT_EQ(err.text(),
              level > 1 ? "Parms::operator():Warning multiple value for key [Main]BackColor, last "
                          "one used.\n"
                        : "");
  }
}

INSTANTIATE_TEST_SUITE_P(ParameterFile, RepeatedVector, ::testing::Values(1, 2),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

using Values = std::map<std::string, std::string>;

// Vector is a type of its own because its failures are reported in a different form and because it
// is written as three numbers.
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

// A stream prints six significant digits by default and drops trailing zeros, so the values in the
// cases must be spelt that way: 2.5 and not 2.50. Infinity and not-a-number come out as inf and
// nan, as in their case below.
template <typename T>
std::string text(const T& v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Every parameter member, as text keyed by its parameter's name.
Values valuesOf(const MyModel& m) {
  // The result is compared with a case's whole map, so a key left out here, or one too many, fails
  // every case.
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

// Turned into a map so that single values can be replaced by key. The values serve as file text
// and as expected member text at once, so each must be spelt as text() prints it.
Values defaults() {
  Values v;
  for (const auto& [key, value] : defaultParameters()) v[key] = value;
  return v;
}

// What a model holds when no key could be read.
Values zeros() {
  // Built from kKeys, so a new key needs its row there and a member in valuesOf.
  Values v;
  for (const auto& [key, type] : kKeys)
    v[key] = type == KeyType::Text ? "" : type == KeyType::Vector ? "0 0 0" : "0";
  return v;
}

// v is a copy, so the caller's map stays as it is. A key already present gets the new value, and
// one that is not is added.
Values with(Values v, const Values& changes) {
  for (const auto& [key, value] : changes) v[key] = value;
  return v;
}

// A parameter file of the default parameters with `changes`; a value "<none>" drops
// the key.
std::string viewOf(const Values& changes = {}, const std::string& eol = "\n") {
  // The map hands out its keys in alphabetical order, capitals first, which is not the order of
  // kKeys. Messages still come in the order of kKeys, since they follow the model's lookups and
  // not the file.
  std::string view = "[Main]" + eol;
  for (const auto& [key, value] : with(defaults(), changes))
    if (value != "<none>") view += key + ": " + value + eol;
  return view;
}

std::string notFound(const std::string& key) {
  return "Parameter file view.v, section [Main]: key " + key + " not found\n";
}

// expected completes the sentence "is not ..." and is ignored for BackColor, whose message has
// another form.
std::string unreadable(const std::string& key, const std::string& value,
                       const std::string& expected = "") {
  return key == "BackColor"
             ? "Parms::operator():Error getting value for key [Main]BackColor value " + value + "\n"
             : "Parameter file view.v, section [Main], key " + key + ": value \"" + value +
                   "\" is not " + expected + "\n";
}

const std::string kIntRange = "an integer from -2147483648 to 2147483647";

// Without a parameter file or its keys both file names stay empty, and opening an empty name fails
// for input and output alike.
const std::string kNoFiles =
    "MyModel: cannot open input file \"\" for reading: No such file or directory\n"
    "MyModel: cannot open output file \"\" for writing: No such file or directory\n";

// The lookups come first and the files are opened after them, so the two lines about files stand
// at the end.
std::string everyKeyMissing() {
  std::string err;
  for (const auto& [key, type] : kKeys) err += notFound(key);
  return err + kNoFiles;
}

// A text key accepts any value, so InFile and OutFile give no line in the loop. Both then hold the
// bad value as a name: the input file does not exist and is reported, while the output file can be
// created under that name and is not.
std::string everyValueUnreadable(const std::string& value) {
  std::string err;
  for (const auto& [key, type] : kKeys)
    if (type != KeyType::Text)
      err += unreadable(key, value, type == KeyType::Integer ? "an integer" : "a number");
  return err + "MyModel: cannot open input file \"" + value +
         "\" for reading: No such file or directory\n";
}

// Each key has junk first and its default after it. Only the last value is converted, so the junk
// is not reported, and the model reads at a level that does not mention the repetition.
std::string everyKeyTwice() {
  std::string view = "[Main]\n";
  for (const auto& [key, value] : defaults()) view += key + ": junk\n" + key + ": " + value + "\n";
  return view;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each run and a
// failure can be repeated. The cast keeps the low eight bits of each number.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Whether "view.v" is a file with the case's text, does not exist, or is a directory; for the last
// two the text is not used.
enum class Place { File, Missing, Directory };

// One content of "view.v" with all that the model must say and hold afterwards. place comes last
// and has a default, so that most rows can leave it out.
struct ParmCase {
  std::string name;
  std::string view;  // the parameter file
  std::string err;   // everything the model writes on util::err
  Values values;     // every parameter member afterwards
  Place place = Place::File;
};

void PrintTo(const ParmCase& c, std::ostream* os) { *os << c.name; }

std::vector<ParmCase> parmCases() {
  // 1 << 20 is 1048576, so this integer has over a million digits and must be refused as out of
  // range without a fixed-size buffer being overrun.
  const std::string mb(1 << 20, '1');
  const std::string longName(1 << 20, 'n');
  // More than a million zeros stand before the 1, far below the smallest double. The case expects
  // this to be refused as no number, not to be read as zero.
  const std::string tiny = "0." + std::string(1 << 20, '0') + "1";
  // A key that cannot be read leaves its member at 0, with no return to an earlier good value:
  // "RingPoints: many" after a valid RingPoints gives 0. BackColor can keep a part, as "1,0,0"
  // gives 1 0 0. In the case of another section, substr(6) cuts off the six characters of "[Main]"
  // so that "[Other]" takes their place. Negative and extreme integers are accepted without a
  // message, and the steps and drawing in the test must then cope with them.
  return {
      {"every key reaches its member",
       viewOf({{"InFile", "in.dat"},     {"OutFile", "res.csv"},  {"DebugLevel", "3"},
               {"ZoomRadius", "2.5"},    {"MinPrims", "4"},       {"MaxPrims", "9"},
               {"Distance", "0.125"},    {"BackColor", "0.2 0.4 0.6"},
               {"RingColor", "11"},      {"PrimColor", "12"},     {"P1Color", "13"},
               {"PrimSize", "0.07"},     {"PrimSect", "17"},      {"RingPoints", "360"},
               {"InhibScale", "0.75"},   {"idPrimColor", "14"},   {"alpha", "2.5"},
               {"beta", "-0.5"}}),
       "",
       {{"InFile", "in.dat"},     {"OutFile", "res.csv"},  {"DebugLevel", "3"},
        {"ZoomRadius", "2.5"},    {"MinPrims", "4"},       {"MaxPrims", "9"},
        {"Distance", "0.125"},    {"BackColor", "0.2 0.4 0.6"},
        {"RingColor", "11"},      {"PrimColor", "12"},     {"P1Color", "13"},
        {"PrimSize", "0.07"},     {"PrimSect", "17"},      {"RingPoints", "360"},
        {"InhibScale", "0.75"},   {"idPrimColor", "14"},   {"alpha", "2.5"},
        {"beta", "-0.5"}}},
      {"missing and bad keys leave zero and the rest are still read",
       viewOf({{"MinPrims", "<none>"}, {"BackColor", "<none>"}, {"MaxPrims", "many"},
               {"beta", "0.25"}}),
       notFound("MinPrims") + unreadable("MaxPrims", "many", "an integer") + notFound("BackColor"),
       with(defaults(),
            {{"MinPrims", "0"}, {"MaxPrims", "0"}, {"BackColor", "0 0 0"}, {"beta", "0.25"}})},
      {"unreadable BackColor is reported by the vector reader", viewOf({{"BackColor", "1,0,0"}}),
       unreadable("BackColor", "1,0,0"), with(defaults(), {{"BackColor", "1 0 0"}})},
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
         // Built in place by a function called at once, so the text follows kKeys and covers a new
         // key without a change here.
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

class ModelParameters : public ::testing::TestWithParam<ParmCase> {};

// Whatever "view.v" holds, the model is built, says what it could not use, and steps
// and draws without reading outside its record.
TEST_P(ModelParameters, WhatTheModelReadsAndSays) {
  // After the messages and members are checked, the model is run, and its result file is compared
  // with what it printed.
  const ParmCase& c = GetParam();
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n8 0 137.5 1\n");
  // The first case names this file as its input; it must exist for that case to expect no message,
  // and may be empty.
  dir.write("in.dat", "");
  // writeModel leaves a "view.v" of its own. It has to go, or the missing file would be there
  // after all and a directory of that name could not be created.
  std::filesystem::remove("view.v");
  if (c.place == Place::File) dir.write("view.v", c.view);
  if (c.place == Place::Directory) std::filesystem::create_directory("view.v");
  ErrCapture err;
  CoutCapture out;
  {
    MyModel m(nullptr);
    // Compared before the first step, so only what the constructor says is counted.
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(valuesOf(m), c.values);
    // With no current OpenGL context the drawing's calls do nothing; what counts
    // here is that its loops stay inside the record whatever the parameters.
    for (int i = 0; i < 12; ++i) {
      m.step();
      m.draw();
      // Holds after each step: curPrim is zero exactly when there are no prims, also with windows
      // at the limits of an int.
      EXPECT_EQ(m.curPrim == 0, m.prims.empty());
    }
  }
  // Every analysis line has its result record.
  const std::string outFile = c.values.at("OutFile");
  // With an empty name no result file was made, and there is nothing to compare.
  if (outFile.empty() || !dir.exists(outFile)) return;
  std::vector<std::string> records = linesOf(dir.read(outFile));
  // Erasing the first element of an empty vector is undefined, so the test must stop here if the
  // file is empty.
  ASSERT_FALSE(records.empty());
  // The first line of the result file has no counterpart among the printed lines.
  records.erase(records.begin());
  std::vector<std::string> analyses;
  for (const std::string& line : linesOf(out.text()))
    if (std::count(line.begin(), line.end(), ',') == 6)
      analyses.push_back(line.substr(0, line.rfind(',') + 1));
  // Number, order and text must all agree, so a record that is lost, doubled or out of place fails
  // the test.
  EXPECT_EQ(records, analyses);
}

// The table comes from a function, so its long strings are held by the copies that GoogleTest
// keeps as parameters.
INSTANTIATE_TEST_SUITE_P(Parameters, ModelParameters, ::testing::ValuesIn(parmCases()),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
