// The parameter file reader and the model's parameters.

#include <gtest/gtest.h>

#include "host/parms.h"
#include "model.h"
#include "model_dir.h"

using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

TEST(ParameterFile, SyntaxSectionsCommentsAndTrimming) {
  ModelDir dir;
  // Only the first colon of a line separates key from value, so Name keeps the colon inside its
  // text. Blanks around keys and values are dropped. Count appears in two sections and once more
  // as count, which gives three separate entries.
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
  ErrCapture err;
  util::Parms p("p.v", 1);
  // The string starts as "unchanged" so that the later comparison with "" proves that an empty
  // value was really stored and not merely skipped.
  std::string name, empty = "unchanged", loose;
  int count = 0, lower = 0, other = 0;
  double real = 0;
  EXPECT_TRUE(p("Main", "Name", name));
  EXPECT_EQ(name, "a value: with a colon");
  EXPECT_TRUE(p("Main", "Count", count));
  EXPECT_EQ(count, 42);
  EXPECT_TRUE(p("Main", "count", lower)) << "keys are case-sensitive";
  EXPECT_EQ(lower, 7);
  EXPECT_TRUE(p("Main", "Real", real));
  EXPECT_EQ(real, -1500.0);
  EXPECT_TRUE(p("Main", "Empty", empty));
  EXPECT_EQ(empty, "");
  EXPECT_TRUE(p("Other", "Count", other));
  EXPECT_EQ(other, 3);
  // Keys that come before the first section header are looked up under the empty section name.
  EXPECT_TRUE(p("", "Loose", loose));
  EXPECT_EQ(loose, "before any section");
  EXPECT_EQ(err.text(), "");
}

TEST(ParameterFile, RepeatedKeysListInFileOrderAndUseTheLast) {
  ModelDir dir;
  dir.write("p.v", "[Main]\nN: 1\nN: 2\nN: 3\n");
  {
    // The block ends this capture before the one for level 2 starts, so the two verbosity levels
    // are judged on separate output.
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
  // The result is not needed here: the read is made only to raise the warning, which level 2 adds
  // to what level 1 reports.
  p("Main", "N", n);
  EXPECT_EQ(err.text(), "Parameter file p.v, section [Main], key N: given 3 times, the last value is used\n");
}

TEST(ParameterFile, MissingKeyUnreadableValueAndMissingFile) {
  ModelDir dir;
  // Each bad value begins with something readable or nearly so: 12x starts with an integer, 1.5 2
  // with a number, and 99999999999 is an integer beyond 2147483647. The reader must judge the
  // whole text, not the part it can convert.
  dir.write("p.v", "[Main]\nI: 12x\nD: 1.5 2\nS: ok\nBig: 99999999999\n");
  struct Case {
    const char* name;
    const char* key;
    bool isInt;
    const char* message;  // at level 1
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ErrCapture err;
      util::Parms p("p.v", 1);
      // -7 occurs nowhere in the file, so finding it afterwards shows that the failed read stored
      // nothing, not even a zero or the leading 12 of 12x.
      int i = -7;
      double d = -7;
      // The type of the variable passed selects the reader, so isInt decides which overload is
      // tested. The other variable is not passed at all and keeps -7 in any case.
      EXPECT_FALSE(c.isInt ? p("Main", c.key, i) : p("Main", c.key, d));
      EXPECT_EQ(i, -7) << "a failed read leaves the value unchanged";
      EXPECT_EQ(d, -7);
      EXPECT_EQ(err.text(), c.message);
    }
    // The same lookup is repeated with a new reader at level 0, since verbosity is given at
    // construction.
    ErrCapture quiet;
    util::Parms p("p.v", 0);
    int i = 0;
    double d = 0;
    c.isInt ? p("Main", c.key, i) : p("Main", c.key, d);
    EXPECT_EQ(quiet.text(), "") << "verbosity 0 is silent";
  }

  ErrCapture err;
  // The constructor already reports the missing file. The lookup that follows fails without a
  // second message, which the newline count below confirms.
  util::Parms p("absent.v", 1);
  std::string s = "kept";
  EXPECT_FALSE(p("Main", "InFile", s));
  EXPECT_EQ(s, "kept");
  EXPECT_FALSE(p.isLoaded());
  const std::string text = err.text();
  EXPECT_EQ(text.rfind("Parameter file absent.v cannot be opened", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line, not one per key";
}

// The vector reader: the last value text, read component by component.
TEST(ParameterFile, VectorReader) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: the key is absent
    bool ok;
    // The components expected after the read. The vector starts as 9, 9, 9, so a 9 here means that
    // the component was left untouched.
    double c0, c1, c2;
    bool message;
  };
  // Running out of text after one or two numbers is a success: "0.5" sets the first component and
  // leaves the others at 9. A failed read is not rolled back, unlike the int and double readers:
  // "1,0,0" stops at the comma but has already stored the 1.
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
    // A row with message set must also have a value, because the text is appended to the expected
    // string and a null pointer cannot be. For the absent key only the result and the untouched
    // vector are checked.
    const std::string expected =
        c.message ? std::string("Parms::operator():Error getting value for key [Main]V value ") +
                        c.value + "\n"
                  : std::string();
    if (c.value) {
      EXPECT_EQ(err.text(), expected);
    }
  }
}

TEST(ParameterFile, VectorReaderValueTextRules) {
  // readValue takes the text directly, so the file is beside the point, and level 0 keeps its
  // absence quiet. Going through a file would not work here, because the reader trims the trailing
  // blank that the first check depends on.
  util::Parms p("none.v", 0);
  util::Vector<3, double> v(9, 9, 9);
  // Without the trailing blank the same two numbers succeed, as the table above shows. The blank
  // leaves text to read, so a third extraction is tried and fails.
  EXPECT_FALSE(p.readValue("0.5 0.25 ", v)) << "white space after fewer than three numbers";
  EXPECT_EQ(v[0], 0.5);
  EXPECT_EQ(v[1], 0.25);
  EXPECT_EQ(v[2], 0.0) << "the failed extraction stores zero";
  util::Vector<3, double> w(9, 9, 9);
  EXPECT_TRUE(p.readValue("1 2 3 junk", w)) << "text after the third number is not looked at";
  EXPECT_EQ(w, (util::Vector<3, double>(1, 2, 3)));
}

TEST(ParameterFile, RepeatedVectorWarnsOnlyAboveLevelOne) {
  ModelDir dir;
  dir.write("p.v", "[Main]\nBackColor: 1 1 1\nBackColor: 0.1 0.2 0.3\n");
  // The last value must win at both levels; only the warning depends on the level. Its wording
  // differs from the one for repeated int keys, so both texts need care when messages change.
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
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

// The model reads all eighteen keys into its members.
TEST(ModelParameters, EveryKeyReachesItsMember) {
  ModelDir dir;
  // The integer values all differ, so two integer keys swapped between members would be noticed.
  // ZoomRadius and alpha share 2.5 and would not reveal such a swap.
  dir.writeModel("", {{"InFile", "in.dat"},     {"OutFile", "res.csv"},  {"DebugLevel", "3"},
                      {"ZoomRadius", "2.5"},    {"MinPrims", "4"},       {"MaxPrims", "9"},
                      {"Distance", "0.125"},    {"BackColor", "0.2 0.4 0.6"},
                      {"RingColor", "11"},      {"PrimColor", "12"},     {"P1Color", "13"},
                      {"PrimSize", "0.07"},     {"PrimSect", "17"},      {"RingPoints", "360"},
                      {"InhibScale", "0.75"},   {"idPrimColor", "14"},   {"alpha", "2.5"},
                      {"beta", "-0.5"}});
  // InFile is renamed above, so the input is written under the new name before the model is
  // constructed. The test ends by requiring that nothing was reported.
  dir.write("in.dat", "");
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_EQ(m.inFileName, "in.dat");
  EXPECT_EQ(m.outFileName, "res.csv");
  EXPECT_EQ(m.debugLevel, 3);
  // Exact comparison of doubles works because the text in the file and the literal here convert to
  // the same nearest double.
  EXPECT_EQ(m.zoomRadius, 2.5);
  EXPECT_EQ(m.minPrims, 4);
  EXPECT_EQ(m.maxPrims, 9);
  EXPECT_EQ(m.distance, 0.125);
  EXPECT_EQ(m.backColor, (util::Vector<3, double>(0.2, 0.4, 0.6)));
  EXPECT_EQ(m.ringColor, 11);
  EXPECT_EQ(m.primColor, 12);
  EXPECT_EQ(m.p1Color, 13);
  EXPECT_EQ(m.primSize, 0.07);
  EXPECT_EQ(m.primSect, 17);
  EXPECT_EQ(m.ringPoints, 360);
  EXPECT_EQ(m.inhibScale, 0.75);
  EXPECT_EQ(m.idPrimColor, 14);
  EXPECT_EQ(m.alpha, 2.5);
  EXPECT_EQ(m.beta, -0.5);
  EXPECT_EQ(err.text(), "");
}

TEST(ModelParameters, MissingAndBadKeysLeaveZeroAndTheRestAreStillRead) {
  ModelDir dir;
  dir.writeModel("", {{"MinPrims", "<none>"}, {"BackColor", "<none>"}, {"MaxPrims", "many"},
                      {"beta", "0.25"}});
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_EQ(m.minPrims, 0);
  EXPECT_EQ(m.maxPrims, 0);
  EXPECT_EQ(m.backColor, (util::Vector<3, double>(0, 0, 0)));
  EXPECT_EQ(m.beta, 0.25) << "keys after a failure are read";
  // The whole text is compared, so the messages must come in the order in which the model reads
  // its keys: MinPrims, MaxPrims, then BackColor.
  EXPECT_EQ(err.text(),
            "Parameter file view.v, section [Main]: key MinPrims not found\n"
            "Parameter file view.v, section [Main], key MaxPrims: value \"many\" is not an "
            "integer\n"
            "Parameter file view.v, section [Main]: key BackColor not found\n");
}

TEST(ModelParameters, UnreadableBackColorIsReportedByTheVectorReader) {
  ModelDir dir;
  dir.writeModel("", {{"BackColor", "1,0,0"}});
  ErrCapture err;
  MyModel m(nullptr);
  // The 1 before the first comma is kept although the read failed, so the model goes on with a
  // partly read colour. The exact match below also shows that the model adds no message of its own
  // to the vector reader's.
  EXPECT_EQ(m.backColor, (util::Vector<3, double>(1, 0, 0)));
  EXPECT_EQ(err.text(), "Parms::operator():Error getting value for key [Main]BackColor value 1,0,0\n");
}

}  // namespace
