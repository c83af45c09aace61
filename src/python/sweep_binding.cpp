// qor.sweep: a grid of parameter sets over records, computed and merged by the sweep's
// own shards and merge (so every number is qorstudy sweep's), into a directory that
// the Python side reads the tables from. No heatmaps: Qt's application object, which
// they need, would be made in whichever thread called, and a Python program draws its
// own from the frame.

#include <pybind11/stl.h>

#include <cmath>
#include <filesystem>

#include "core/parameter_keys.h"
#include "python/bindings.h"
#include "python/conversions.h"
#include "sweep/sweep_job.h"
#include "sweep/sweep_merge.h"
#include "sweep/sweep_shard.h"

namespace fs = std::filesystem;

namespace qorpy {

namespace {

// sweep(records, grid text, params, out, jobs, objective, bootstrap, seed,
// keep_analyses, max_sets, progress, nulls, shuffles) -> {"best": {...}, "summary":
// str}; the tables are in OUT as qorstudy sweep writes them. nulls: the kinds run on
// every set, shuffles their permutations, seeded by `seed` as qorstudy sweep seeds them.
py::dict sweep(const py::list& records, const std::string& gridText, const py::object& params,
               const std::string& out, int jobs, const std::string& objective, int bootstrap,
               std::uint64_t seed, bool keepAnalyses, std::size_t maxSets,
               const py::object& progress, const std::vector<std::string>& nullKinds,
               int shuffles) {
  sweep::SweepJob job;
  job.data = studyData(records, params);
  job.base.minPrims = job.data.parameters.minPrims;
  job.base.maxPrims = job.data.parameters.maxPrims;
  job.base.analysis = job.data.parameters.analysis;
  sweep::MergedSweep merged;
  try {
    job.options.objective = sweep::parseObjective(objective);
    job.options.bootstrap = bootstrap;
    job.options.seed = seed;
    job.options.keepAnalyses = keepAnalyses;
    job.options.maxSets = maxSets;
    for (const std::string& kind : nullKinds)
      if (!job.options.nulls.add(kind))
        throw py::value_error("nulls: " + kind + " is not a null; the nulls are position, "
                              "shuffle and golden");
    if (shuffles < 1 || shuffles > study::NullOptions::kMostShuffles)
      throw py::value_error("shuffles: " + std::to_string(shuffles) + " is not 1 to " +
                            std::to_string(study::NullOptions::kMostShuffles));
    job.options.nulls.shuffles = shuffles;
    job.options.nulls.seed = seed;
    job.gridText = gridText;
    job.grid = sweep::parseSweepGrid(gridText, "grid", maxSets);
    job.out = fs::absolute(out).string();

    py::gil_scoped_release unlocked;
    std::error_code ec;
    fs::create_directories(fs::path(job.out) / "shards", ec);
    if (ec) throw study::StudyError(job.out + "/shards: cannot be made: " + ec.message());
    const std::vector<std::size_t> shards = sweep::missingShards(job, 1, job.grid.shardCount());
    sweep::computeShards(job, shards, jobs,
                         pythonProgress(progress, shards.size() * job.data.records.size(),
                                        "record tasks"));
    merged = sweep::mergeSweep(job, jobs);
  } catch (const study::StudyError& e) {
    raiseStudyError(e);
  }
  // Each swept key's value as its type: an integer key's (MaxPrims) an int, unless the
  // interval has no end without resamples (NaN).
  auto byKey = [&](const std::vector<double>& values) {
    py::dict d;
    const auto& axes = job.grid.axes();
    for (std::size_t i = 0; i < axes.size() && i < values.size(); ++i) {
      const core::ParameterKey* k = core::findParameterKey(axes[i].key);
      const bool whole = k && k->type == core::ParameterKey::Integer && std::isfinite(values[i]);
      d[py::str(axes[i].key)] = whole ? py::object(py::int_(static_cast<long long>(values[i])))
                                      : py::object(py::float_(values[i]));
    }
    return d;
  };
  py::dict best;
  best["set"] = merged.best;
  best["objective"] = merged.value;
  best["values"] = byKey(merged.values);
  best["low"] = byKey(merged.low);
  best["high"] = byKey(merged.high);
  best["resamples"] = merged.resamples;
  py::dict result;
  result["best"] = best;
  result["summary"] = text(merged.summary);
  return result;
}

}  // namespace

void bindSweep(py::module_& m) {
  m.def("sweep", &sweep, py::arg("records"), py::arg("grid"), py::arg("params"), py::arg("out"),
        py::arg("jobs"), py::arg("objective"), py::arg("bootstrap"), py::arg("seed"),
        py::arg("keep_analyses"), py::arg("max_sets"), py::arg("progress"), py::arg("nulls"),
        py::arg("shuffles"));
}

}  // namespace qorpy
