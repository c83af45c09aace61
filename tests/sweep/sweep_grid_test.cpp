// Reading a sweep's GRID file: lists, ranges robust to rounding, the set numbering, and
// every refusal with its one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/parameter_keys.h"

#include "study/messages.h"
#include "study/number_text.h"
#include "sweep/sweep_grid.h"

namespace {

// One grid file and what reading it must give, either its axes or the whole text of the refusal,
// together with the warnings said on the way.
struct GridTextCase {
  const char* name;
  const char* text;
  // The axes read, "key=v1,v2,..." in the sets' key order, or the message expected.
  const char* expected;
  // The limit given to the parser, which messages call --max-sets. It holds for the values of one
  // range as well as for the product of the axes: 20 alpha by 10 beta make 200 sets and are
  // refused at 100.
  std::size_t maxSets = 1000000;
  // The warnings said, one per line, as measure says them of a view.v.
  const char* warnings = "";
};

// A range includes its stop when a step lands on it up to rounding: 0.05:0.35:0.15 gives three
// values although the quotient falls just below 2. A stop between steps is not reached, so 2:9:3
// ends at 8. Counts include both ends, hence 1000000000001 values for 0:1:1e-12. In the last row
// the range has exactly the million values allowed, and the 5 after it must be reported as a
// repeat, not as one value too many.
const GridTextCase kGrids[] = {
    {"List", "[Sweep]\nalpha: 1 1.5 2 3\n", "alpha=1,1.5,2,3"},
    {"RangeOfTenths", "[Sweep]\nbeta: 0.1:1.0:0.1\n",
     "beta=0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1"},
    {"RangeEndJustBelowAWholeQuotient", "[Sweep]\nDistance: 0.05:0.35:0.15\n",
     "Distance=0.05,0.2,0.35"},
    {"RangeWithExponents", "[Sweep]\nalpha: 1e-3:3e-3:1e-3\n", "alpha=0.001,0.002,0.003"},
    {"DescendingRange", "[Sweep]\nalpha: 3:1:-0.5\n", "alpha=3,2.5,2,1.5,1"},
    {"RangeOfOneValue", "[Sweep]\nalpha: 2:2:1\n", "alpha=2"},
    {"RangeStopBetweenSteps", "[Sweep]\nMaxPrims: 2:9:3\n", "MaxPrims=2,5,8"},
    {"ListsAndRangesMixed", "[Sweep]\nMaxPrims: 4 6 8:12:2\n", "MaxPrims=4,6,8,10,12"},
    {"KeysInSetOrderWithCommentsAndBlanks",
     "# a grid\n\n[Sweep]\n// decay per age\nbeta: 0.2 0.4\n  alpha :  2 3  \nMinPrims: 5\n",
     "alpha=2,3 MinPrims=5 beta=0.2,0.4"},
    {"CarriageReturnLineEnds", "[Sweep]\r\nalpha: 1 2\r\n", "alpha=1,2"},
    {"UnknownKey", "[Sweep]\nalpha: 1\ngamma: 2\n",
     "grid.txt:3: unknown key 'gamma'; the keys that can be swept are alpha, Distance, "
     "RingPoints, MinPrims, beta, MaxPrims (names are case-sensitive)"},
    {"KeyInTheWrongCase", "[Sweep]\nAlpha: 1\n",
     "grid.txt:2: unknown key 'Alpha'; the keys that can be swept are alpha, Distance, "
     "RingPoints, MinPrims, beta, MaxPrims (names are case-sensitive)"},
    {"DrawingKey", "[Sweep]\nZoomRadius: 1 2\n",
     "grid.txt:2: ZoomRadius changes the drawing, not the analysis; the keys that can be "
     "swept are alpha, Distance, RingPoints, MinPrims, beta, MaxPrims"},
    {"EmptyList", "[Sweep]\nalpha:\n", "grid.txt:2: alpha: the list of values is empty"},
    {"ZeroStep", "[Sweep]\nbeta: 0.1:1:0\n", "grid.txt:2: beta: 0.1:1:0: the step is 0"},
    {"StepAwayFromStop", "[Sweep]\nbeta: 1:0.1:0.1\n",
     "grid.txt:2: beta: 1:0.1:0.1: the step 0.1 goes away from the stop 0.1 (a descending "
     "range needs a negative step)"},
    {"NegativeStepOfAnAscendingRange", "[Sweep]\nMaxPrims: 2:8:-2\n",
     "grid.txt:2: MaxPrims: 2:8:-2: the step -2 goes away from the stop 8 (an ascending "
     "range needs a positive step)"},
    {"RangeOfTwoParts", "[Sweep]\nalpha: 1:2\n",
     "grid.txt:2: alpha: 1:2: a range is start:stop:step, e.g. 0.1:1.0:0.1"},
    {"NotANumber", "[Sweep]\nalpha: 1 two 3\n", "grid.txt:2: alpha: 'two' is not a finite number"},
    {"DecimalComma", "[Sweep]\nbeta: 0,5\n", "grid.txt:2: beta: '0,5' is not a finite number"},
    {"NotFinite", "[Sweep]\nalpha: inf\n", "grid.txt:2: alpha: 'inf' is not a finite number"},
    {"RealForAnIntegerKey", "[Sweep]\nMaxPrims: 5 7.5\n",
     "grid.txt:2: MaxPrims: '7.5' is not an integer"},
    {"IntegerOutOfRange", "[Sweep]\nRingPoints: 3000000000\n",
     "grid.txt:2: RingPoints: '3000000000' is not an integer"},
    {"RingAboveTheMeasuresLimit", "[Sweep]\nRingPoints: 360 2147483647\n",
     "grid.txt:2: RingPoints 2147483647: the measures keep every ring point's inhibition (8 "
     "bytes per point and thread); at most 10000000"},
    {"RingAtTheMeasuresLimit", "[Sweep]\nRingPoints: 10000000\n", "RingPoints=1e+07"},
    {"RealStepOfAnIntegerRange", "[Sweep]\nMinPrims: 1:5:0.5\n",
     "grid.txt:2: MinPrims: the step '0.5' of 1:5:0.5 is not an integer"},
    {"RepeatedValue", "[Sweep]\nalpha: 1 2 1.0\n", "grid.txt:2: alpha: the value 1 comes twice"},
    {"KeyGivenTwice", "[Sweep]\nalpha: 1\nalpha: 2\n",
     "grid.txt:3: alpha is given twice; give all its values on one line"},
    {"NegativeMinPrims", "[Sweep]\nMinPrims: -1 2\n",
     "grid.txt:2: MinPrims -1: below 0 the plug-in analyses positions past a record's end, "
     "where there is no organ to measure; use 0 or more"},
    {"NegativeAlpha", "[Sweep]\nalpha: 0:-1:-0.5\n",
     "grid.txt:2: alpha -0.5: negative: inhibition would grow with distance; use 0 or more"},
    {"NegativeDistance", "[Sweep]\nbeta: 0.5\nDistance: 0.1 -0.01\n",
     "grid.txt:3: Distance -0.01: negative: older organs would be placed inside the ring; use "
     "0 or more"},
    {"ZeroAlphaAndDistanceTaken", "[Sweep]\nalpha: 0 1\nDistance: 0\n", "alpha=0,1 Distance=0"},
    {"NegativeBetaWarnedOnceForTheLowest", "[Sweep]\nbeta: -0.5 0.5 -1\n", "beta=-0.5,0.5,-1",
     1000000,
     "warning: grid.txt:2: beta -1 is negative: older organs inhibit more than younger ones "
     "(2 of the 3 values)\n"},
    {"SmallRingWarned", "[Sweep]\nRingPoints: 360 12\n", "RingPoints=360,12", 1000000,
     "warning: grid.txt:2: RingPoints 12: share_below moves in steps of 1/12 on a ring of "
     "fewer than 36 points (1 of the 2 values)\n"},
    {"NoRingPointWarned", "[Sweep]\nRingPoints: 0\n", "RingPoints=0", 1000000,
     "warning: grid.txt:2: RingPoints 0: no ring point, so every analysis is uninformative\n"},
    {"RingOf36NotWarned", "[Sweep]\nRingPoints: 36\nbeta: 0\n", "RingPoints=36 beta=0"},
    {"ByteOrderMarkBeforeTheSection", "\xEF\xBB\xBF[Sweep]\nalpha: 1\n", "alpha=1"},
    {"OtherSection", "[Main]\nalpha: 1\n",
     "grid.txt:1: [Main]: a grid has the section [Sweep] only; the other parameters come "
     "from the model directory's view.v"},
    {"KeyBeforeTheSection", "alpha: 1\n[Sweep]\n",
     "grid.txt:1: 'alpha: 1' comes before the section [Sweep]"},
    {"LineWithoutColon", "[Sweep]\nalpha 1 2\n", "grid.txt:2: 'alpha 1 2' is not 'Key: values'"},
    {"NoKeys", "[Sweep]\n# nothing yet\n",
     "grid.txt: no key to sweep: the grid needs a section [Sweep] with lines such as "
     "'alpha: 1 2 3' or 'beta: 0.1:1.0:0.1'"},
    {"MoreSetsThanAllowed", "[Sweep]\nalpha: 1:20:1\nbeta: 1:10:1\n",
     "grid.txt: 20 alpha x 10 beta make 200 sets, more than --max-sets 100", 100},
    {"HugeRangeRefusedBeforeItIsMade", "[Sweep]\nalpha: 0:1:1e-12\n",
     "grid.txt:2: alpha: 0:1:1e-12 has 1000000000001 values, more than --max-sets 1000000"},
    // A caller's bound above the grids' own is the grids' own.
    {"RangeBeyondTheMostSetsAnyGridHas", "[Sweep]\nalpha: 0:1:1e-9\n",
     "grid.txt:2: alpha: 0:1:1e-9 has 1000000001 values, more than --max-sets 100000000",
     static_cast<std::size_t>(-1)},
    // Found among a million values without comparing every pair.
    {"RepeatedValueAtTheEndOfAMillion", "[Sweep]\nalpha: 0:999999:1 5\n",
     "grid.txt:2: alpha: the value 5 comes twice"},
};

class GridText : public ::testing::TestWithParam<GridTextCase> {};

// Both outcomes end up in one string, so a grid that is wrongly accepted shows its axes where the
// message was expected, and a wrong refusal shows its message where the axes were.
TEST_P(GridText, ReadsOrRefuses) {
  const GridTextCase& c = GetParam();
  std::string got, warnings;
  try {
    // Warnings are gathered apart from the result, because a grid that is warned about is still
    // read.
    const sweep::SweepGrid grid = sweep::parseSweepGrid(
        c.text, "grid.txt", c.maxSets, [&](const std::string& w) { warnings += w + "\n"; });
    for (const sweep::SweepAxis& a : grid.axes()) {
      // Axes are joined by a blank and values by commas, as in "alpha=2,3 MinPrims=5", in the
      // order in which the grid holds them and not that of the file.
      got += (got.empty() ? "" : " ") + a.key + "=";
      for (std::size_t i = 0; i < a.values.size(); ++i)
        got += (i ? "," : "") + study::numberText(a.values[i]);
    }
  } catch (const study::StudyError& e) {
    // Assigned, not appended, so that a refusal is compared as the message alone.
    got = e.what();
  }
  EXPECT_EQ(got, c.expected);
  // Checked for every row: one that lists no warnings fails if any is said.
  EXPECT_EQ(warnings, c.warnings);
}

// Every key of the parameter file that changes the analysis can be swept, and the sets'
// key order names those keys and no other.
TEST(SweepGridKeys, AreTheParameterFilesAnalysisKeys) {
  // Both lists are copied so that they can be sorted; the order of the keys is not what this test
  // compares.
  std::vector<std::string> analysis, ordered(std::begin(sweep::kKeyOrder), std::end(sweep::kKeyOrder));
  for (const core::ParameterKey& k : core::kParameterKeys)
    if (k.analysis) analysis.push_back(k.name);
  std::sort(analysis.begin(), analysis.end());
  std::sort(ordered.begin(), ordered.end());
  // Sorting keeps duplicates, so a key named twice in one list fails as well as one that is
  // missing.
  EXPECT_EQ(ordered, analysis);
  // The names agreeing is not enough: each key must also be accepted by the parser when it is
  // swept alone. A refusal would throw and fail the test.
  for (const core::ParameterKey& k : core::kParameterKeys) {
    if (!k.analysis) continue;
    // The value has to suit the key's type, as 0.5 would be refused for an integer key. As
    // RingPoints, 3 is below the 36 points that draw a warning, but a warning does not refuse the
    // grid.
    const std::string value = k.type == core::ParameterKey::Integer ? "3" : "0.5";
    const sweep::SweepGrid grid =
        sweep::parseSweepGrid("[Sweep]\n" + std::string(k.name) + ": " + value + "\n", "g", 10);
    // Fatal, because the next check reads the first axis.
    ASSERT_EQ(grid.axes().size(), 1u) << k.name;
    EXPECT_EQ(grid.axes()[0].integer, k.type == core::ParameterKey::Integer) << k.name;
  }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(SweepGrid, GridText, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets are numbered with alpha, Distance, RingPoints and MinPrims slowest (a shard each
// combination) and beta, MaxPrims fastest; the unswept parameters are DIR's.
TEST(SweepGridSets, NumberTheCombinationsShardByShard) {
  // MaxPrims comes first in the text and alpha last, the reverse of the numbering, so the checks
  // below fail if the file's order is used.
  const sweep::SweepGrid grid =
      sweep::parseSweepGrid("[Sweep]\nMaxPrims: 4 8\nbeta: 0.1 0.2 0.3\nalpha: 1 2\n", "g", 100);
  EXPECT_EQ(grid.setCount(), 12u);
  // Of the four slow keys only alpha is swept, so a shard is one alpha with its 3 x 2 combinations
  // of beta and MaxPrims, and the 2 alphas make 2 shards.
  EXPECT_EQ(grid.setsPerShard(), 6u);
  EXPECT_EQ(grid.shardCount(), 2u);
  sweep::SweepSet base;
  base.minPrims = 3;
  // The fields are distance, alpha, beta and ring points. Both 9s stand for swept keys and are in
  // neither list of the grid, so a value that was not replaced would show.
  base.analysis = {0.12, 9, 9, 360};
  // Sets count from 1: 8 = 1 + 6 * 1 + 2 * 0 + 1, which is the second alpha, the first beta and
  // the second MaxPrims.
  const sweep::SweepSet s = grid.set(8, base);  // alpha 2, beta 0.1, MaxPrims 8
  EXPECT_EQ(s.analysis.alpha, 2);
  EXPECT_EQ(s.analysis.beta, 0.1);
  EXPECT_EQ(s.maxPrims, 8);
  // From here on the keys are not swept and must come through from base unchanged.
  EXPECT_EQ(s.minPrims, 3);
  EXPECT_EQ(s.analysis.distance, 0.12);
  EXPECT_EQ(s.analysis.ringPoints, 360);
  // Only the swept keys' values, in set order: alpha, beta, MaxPrims.
  EXPECT_EQ(grid.values(8), (std::vector<double>{2, 0.1, 8}));
  // The lists of the two fast keys, which are the same for every shard; their product, 3 x 2, is
  // the shard's 6 sets.
  EXPECT_EQ(grid.shardBetas(base), (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(grid.shardMaxPrims(base), (std::vector<int>{4, 8}));
}

}  // namespace
