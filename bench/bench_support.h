#pragma once
// What the benchmarks share: model directories with generated input, sinks for the
// model's output, and the terms of one analysis.

#include <map>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/model_dir.h"

namespace bench {

// Parameters of the benchmarks' model: those of examples/view.v but for the ring and
// the window, which each benchmark sets.
std::map<std::string, std::string> benchParameters(int ringPoints, int minPrims, int maxPrims);

// One input record of `primordia` primordia, a noisy spiral like the example's:
// divergences near 137.5 degrees, ages rising by about one per primordium, now and
// then two neighbours out of order.
std::string spiralRecord(int id, int primordia, std::mt19937_64& rng);

// `records` such records of `primordia` primordia each, one per line.
std::string spiralInput(int records, int primordia, unsigned seed);

// A temporary model directory, made current, holding the model's files from the start,
// so that a model made after it reads them.
struct PreparedDir : testing_support::ModelDir {
  PreparedDir(const std::string& input, const std::map<std::string, std::string>& parameters) {
    writeModel(input, parameters);
  }
};

// Swallows everything; a flush costs a virtual call.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// While it lives, std::cout and the model's CSV stream write into a NullBuffer, so a
// benchmark of the analysis measures its formatting and flushing calls but no I/O.
class SilentModel {
 public:
  explicit SilentModel(MyModel& m);
  ~SilentModel();
  SilentModel(const SilentModel&) = delete;
  SilentModel& operator=(const SilentModel&) = delete;

  std::ostream& csv() { return csv_; }
  std::ostream& out() { return out_; }

 private:
  MyModel& m_;
  NullBuffer null_;
  std::streambuf* cout_;
  std::ostream csv_{&null_};  // for the literal analysis, which takes its streams
  std::ostream out_{&null_};
};

// A model in its own temporary directory, analysing a window of `acting` primordia
// of a spiral record on a ring of `ringPoints` points.
struct WindowModel {
  WindowModel(int ringPoints, int acting);
  PreparedDir dir;
  MyModel model{nullptr};
};

// The squared distances of every term of the window's analysis, ring points first
// then the analysed primordium, in the order the sums take them; the window must
// have been placed (by one analysis).
std::vector<double> squaredDistances(const MyModel& m);

}  // namespace bench
