#pragma once
// The benchmarks' figures read as the ratios the performance goals are stated in.
//
// Every run goes on to the usual display unchanged; at the end a table follows with
// the ratios of the medians (of the single runs when there are no repetitions), all
// taken from this one run of the program.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReport : public benchmark::BenchmarkReporter {
 public:
  // `display` is not owned.
  explicit RatioReport(benchmark::BenchmarkReporter* display) : display_(display) {}

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figure {
    double seconds = 0;  // real time per iteration
    std::map<std::string, double> counters;
    bool median = false;
  };
  // The figure of `name` ("BM_Step/360/10"), or nullptr when it did not run.
  const Figure* find(const std::string& name) const;
  double ratio(const std::string& a, const std::string& b) const;  // NaN when one is missing
  double counter(const std::string& name, const std::string& key) const;

  benchmark::BenchmarkReporter* display_;
  std::map<std::string, Figure> figures_;
};

}  // namespace bench
