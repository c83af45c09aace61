// The field model: simulated stems in the import format with their truth, and a whole
// fit (estimates, intervals, the model table) as qorstudy fit runs it.

#include <pybind11/stl.h>

#include <cstdint>

#include "python/bindings.h"
#include "python/conversions.h"
#include "study/inference/field_study.h"
#include "study/inference/simulate.h"

namespace py = pybind11;

namespace qorpy {

namespace {

// simulate(params, plants, organs, temperature, lapse, permutations, plastochron,
// plastochron_sd, seed, jobs) -> (stems CSV text, truth CSV text)
py::tuple simulate(const py::object& params, int plants, int organs, double temperature,
                   double lapse, double permutations, double plastochron, double plastochronSd,
                   std::uint64_t seed, int jobs) {
  const study::StudyParameters p = parametersFrom(params);
  study::inference::SimulationSettings s;
  s.plants = plants;
  s.organs = organs;
  s.temperature = temperature;
  s.lapse = lapse;
  s.permutations = permutations;
  s.plastochron = plastochron;
  s.plastochronSd = plastochronSd;
  s.seed = seed;
  std::vector<study::inference::SimulatedPlant> stems;
  try {
    py::gil_scoped_release unlocked;
    stems = study::inference::simulateStems(p, s, jobs);
  } catch (const study::StudyError& e) {
    raiseStudyError(e);
  }
  return py::make_tuple(text(study::inference::stemsTableText(stems)),
                        text(study::inference::truthTableText(stems, p, s)));
}

// fit(records, params, fix {name: value}, bootstrap, seed, jobs, progress) ->
// {"fit": CSV text, "models": CSV text, "warnings": [...], "report": text}
py::dict fit(const py::list& records, const py::object& params, const py::dict& fix,
             int bootstrap, std::uint64_t seed, int jobs, const py::object& progress) {
  const study::StudyData data = studyData(records, params);
  study::inference::FitSettings settings;
  settings.jobs = jobs;
  for (const auto& [key, value] : fix) {
    const std::string name = py::str(key).cast<std::string>();
    const int i = study::inference::fieldParameterIndex(name);
    if (i < 0)
      raiseStudyError(study::StudyError(
          "fix: " + name + ": unknown key '" + name +
          "'; one of alpha, beta, Distance, temperature, lapse"));
    settings.fixed[static_cast<std::size_t>(i)] = value.cast<double>();
  }
  study::inference::StudyOptions options;
  options.bootstrap = bootstrap;
  options.seed = seed;
  study::inference::FieldStudy result;
  try {
    py::gil_scoped_release unlocked;
    // The fit's steps, then the bootstrap's replicates, each as its own report.
    std::function<void(std::size_t)> steps, replicates;
    result = study::inference::runFieldStudy(
        data.records, data.parameters, settings, options,
        [&](const std::string& stage, std::size_t done, std::size_t total) {
          auto& report = stage == "fit" ? steps : replicates;
          if (!report)
            report = pythonProgress(progress, total, stage == "fit" ? "fit steps" : "replicates");
          report(done);
        });
  } catch (const study::StudyError& e) {
    raiseStudyError(e);
  }
  py::dict out;
  out["fit"] = text(result.fitCsv);
  out["models"] = text(result.modelsCsv);
  py::list warnings;
  for (const std::string& w : result.warnings) warnings.append(text(w));
  out["warnings"] = warnings;
  out["report"] = text(study::inference::fieldStudyReport(result));
  return out;
}

}  // namespace

void bindInference(py::module_& m) {
  m.def("simulate", &simulate, py::arg("params"), py::arg("plants"), py::arg("organs"),
        py::arg("temperature"), py::arg("lapse"), py::arg("permutations"),
        py::arg("plastochron"), py::arg("plastochron_sd"), py::arg("seed"), py::arg("jobs"));
  m.def("fit", &fit, py::arg("records"), py::arg("params"), py::arg("fix"), py::arg("bootstrap"),
        py::arg("seed"), py::arg("jobs"), py::arg("progress"));
}

}  // namespace qorpy
