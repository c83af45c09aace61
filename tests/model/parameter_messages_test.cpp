// What the model says of its parameter file, line by line on util::err: unknown keys
// with the nearest known one, values that are no number and why, and values that
// are read but make the view empty or slow.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/model.h"
#include "support/model_dir.h"

using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

// err is the complete text expected, so an empty one demands that the model says nothing.
struct MessageCase {
  const char* name;
  std::map<std::string, std::string> overrides;  // of the test defaults; "<none>" drops
  std::string extra;                             // lines added at the end of [Main]
  std::string err;
};

// The strings and the table below are built from this one when the program starts, in the order
// they stand in the file. Moved below them, it would be used before it is constructed.
const std::string kFile = "Parameter file view.v, section [Main]";

std::string valueOf(const std::string& key, const std::string& value, const std::string& what) {
  return kFile + ", key " + key + ": value \"" + value + "\" is not " + what + "\n";
}

// At most twenty keys are named and the rest share one closing line: 25 keys give the lines for
// Extra100 to Extra119 and then "5 more unknown keys ignored", while 20 keys give no closing line.
std::string unknownKeys(int n) {
  std::string lines;
  for (int i = 0; i < n && i < 20; ++i)
    lines += kFile + ": unknown key Extra" + std::to_string(100 + i) + " ignored\n";
  return n > 20 ? lines + kFile + ": " + std::to_string(n - 20) + " more unknown keys ignored\n"
                : lines;
}

// The names must match those in unknownKeys. Counting from 100 keeps them at three digits here, so
// file order and alphabetical order are the same.
std::string extraKeys(int n) {
  std::string lines;
  for (int i = 0; i < n; ++i) lines += "Extra" + std::to_string(100 + i) + ": 1\n";
  return lines;
}

const std::string kZoom =
    " is no positive finite radius: the camera frames no region around the ring and the "
    "view shows nothing of the analysis\n";

// Several rows sit on a limit: -2147483649 is one below the smallest int, and twenty unknown keys
// are the most that are all named. A missing ZoomRadius gives only the "not found" line and not
// the complaint about a radius of zero as well. The vertex count for the largest PrimSect is the
// sectors plus two, 2147483649, which no longer fits an int, so the model has to work it out in a
// wider type.
const MessageCase kCases[] = {
    {"AllKnown", {}, "", ""},
    {"KeyInTheWrongCase", {{"alpha", "<none>"}}, "Alpha: 2.5\n",
     kFile + ": key alpha not found\n" + kFile + ": unknown key Alpha ignored; did you mean alpha?\n"},
    {"MisspeltKeyBesideTheRightOne", {}, "PrimSects: 8\n",
     kFile + ": unknown key PrimSects ignored; did you mean PrimSect?\n"},
    {"UnknownKeyNearNone", {}, "Colour: 3\n", kFile + ": unknown key Colour ignored\n"},
    {"TwentyUnknownKeys", {}, extraKeys(20), unknownKeys(20)},
    {"TwentyFiveUnknownKeysEndInACount", {}, extraKeys(25), unknownKeys(25)},
    {"TrailingComment", {{"alpha", "2.5   # comment"}}, "",
     valueOf("alpha", "2.5   # comment",
             "a number (a comment must stand on a line of its own)")},
    {"TrailingSlashComment", {{"MinPrims", "1 // one"}}, "",
     valueOf("MinPrims", "1 // one", "an integer (a comment must stand on a line of its own)")},
    {"DecimalComma", {{"beta", "2,5"}}, "",
     valueOf("beta", "2,5", "a number (decimals are written with a point: 2.5)")},
    {"WordForANumber", {{"Distance", "one"}}, "", valueOf("Distance", "one", "a number")},
    {"RealForAnInteger", {{"RingPoints", "3.5"}}, "", valueOf("RingPoints", "3.5", "an integer")},
    {"IntegerOutOfRange", {{"PrimSect", "-2147483649"}}, "",
     valueOf("PrimSect", "-2147483649", "an integer from -2147483648 to 2147483647")},
    {"BackColorKeepsItsOwnText", {{"BackColor", "1,0,0"}}, "",
     "Parms::operator():Error getting value for key [Main]BackColor value 1,0,0\n"},
    {"ZoomRadiusZero", {{"ZoomRadius", "0"}}, "", "MyModel: ZoomRadius 0" + kZoom},
    {"ZoomRadiusNegative", {{"ZoomRadius", "-1.5"}}, "", "MyModel: ZoomRadius -1.5" + kZoom},
    {"ZoomRadiusNotANumber", {{"ZoomRadius", "nan"}}, "", "MyModel: ZoomRadius nan" + kZoom},
    {"ZoomRadiusInfinite", {{"ZoomRadius", "inf"}}, "", "MyModel: ZoomRadius inf" + kZoom},
    {"ZoomRadiusMissingIsReportedOnce", {{"ZoomRadius", "<none>"}}, "",
     kFile + ": key ZoomRadius not found\n"},
    {"PrimSectOfAMillionDrawsWithoutAWord", {{"PrimSect", "1000000"}}, "", ""},
    {"PrimSectLargest", {{"PrimSect", "2147483647"}}, "",
     "MyModel: PrimSect 2147483647 draws every disk with 2147483649 vertices, so each picture "
     "takes seconds or more; a few dozen sectors make a round disk\n"},
};

class ParameterMessages : public ::testing::TestWithParam<MessageCase> {};

// The comparison takes in the whole captured text, so an additional line fails a case just as a
// missing one does.
TEST_P(ParameterMessages, SayWhatIsWrongInOneLineEach) {
  const MessageCase& c = GetParam();
  ModelDir dir;
  dir.writeModel("", c.overrides);
  // The extra lines are appended to the file that writeModel has just made, so they belong to the
  // section that file ends in, [Main].
  dir.write("view.v", dir.read("view.v") + c.extra);
  // The capture has to stand before the model, whose constructor does the reading and the
  // reporting. The text is compared while the model still lives, so nothing said on its
  // destruction counts.
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_EQ(err.text(), c.err);
}

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterMessages, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
