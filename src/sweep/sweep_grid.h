#pragma once
// The grid of a sweep: which parameters take which values, read from a GRID file in
// the parameter file's syntax, and the parameter sets it makes.
//
//   [Sweep]
//   alpha: 1 1.5 2 3          a list
//   beta: 0.1:1.0:0.1         an inclusive range start:stop:step (10 values)
//   MaxPrims: 4 6 8:12:2      lists and ranges mixed
//
// The file is read by the core's parameter-file reader (core/parameter_file.h): "#"
// and "//" begin comment lines. The keys that can be swept, and their types, are the
// numeric keys of core::kParameterKeys that change the analysis: alpha, beta, Distance
// (reals) and MinPrims, MaxPrims, RingPoints (integers). A range's values are start + i * step rounded to the decimals that its
// texts are written with, so 0.1:1.0:0.1 gives the doubles of 0.1, 0.2, ..., 1.0 and
// its end is taken even when the quotient rounds just below a whole number.
//
// Sets are numbered from 1, in the fixed key order of kKeyOrder with the last key
// varying fastest. The keys that change the acting primordia's distance factors
// (alpha, Distance, RingPoints) and MinPrims come first: one combination of them is a
// shard, whose sets differ only in beta and MaxPrims and share their work.

#include <cstddef>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "study/messages.h"

namespace sweep {

// The most sets a grid may have (--max-sets 1 .. this): the merge holds a value of each.
constexpr std::size_t kMostSets = 100000000;

// The order sets are numbered and columns written in: every sweepable key of
// core::kParameterKeys, shard keys first (a test holds the two to each other).
extern const char* const kKeyOrder[6];

struct SweepAxis {
  std::string key;             // one of kKeyOrder
  bool integer = false;        // MinPrims, MaxPrims, RingPoints
  std::vector<double> values;  // in the grid's order, distinct (integers exactly)
};

// The parameters of one set: the analysis's and the window's.
struct SweepSet {
  int minPrims = 0;
  int maxPrims = 0;
  core::AnalysisParameters analysis;
};

class SweepGrid {
 public:
  // The axes present, in kKeyOrder.
  const std::vector<SweepAxis>& axes() const { return axes_; }
  void addAxis(SweepAxis axis);  // keeps kKeyOrder

  std::size_t setCount() const;
  // Sets per shard (the beta and MaxPrims combinations) and shards (the rest).
  std::size_t setsPerShard() const;
  std::size_t shardCount() const;

  // Set `id` (1 .. setCount()): `base` (DIR's view.v) with the swept values put in.
  SweepSet set(std::size_t id, const SweepSet& base) const;
  // The swept values of set `id`, one per axis, in axes() order.
  std::vector<double> values(std::size_t id) const;
  // The betas and MaxPrims values of a shard, in the order of its sets: set
  // (shard - 1) * setsPerShard() + 1 + b * maxPrims.size() + m has betas[b], maxPrims[m].
  std::vector<double> shardBetas(const SweepSet& base) const;
  std::vector<int> shardMaxPrims(const SweepSet& base) const;

 private:
  std::vector<SweepAxis> axes_;
  const SweepAxis* axis(const char* key) const;
};

// Reads a GRID file's text. Throws study::StudyError with one line naming the file,
// the line and what is wrong: an unknown key (with the keys that can be swept), a
// key given twice, an empty list, a range whose step is 0 or goes away from its end,
// a value that is not a number of the key's type (or not finite), a repeated value,
// any value measure refuses in a view.v (MinPrims below 0, a negative alpha or
// Distance, RingPoints above the measures' bound), text outside the [Sweep] section, no key at all, or more sets than
// `maxSets` (at most kMostSets).
// `notes` (optional) gets the warnings measure gives for a view.v, once per key, with
// the file and line: a negative beta, a RingPoints below 36.
SweepGrid parseSweepGrid(const std::string& text, const std::string& fileName,
                         std::size_t maxSets, const study::Notes& notes = {});

}  // namespace sweep
