// order: each record's most probable initiation order and its organs' posteriors, the
// columns of qorstudy order's order.csv, with the fitted angle, kappa and rate.

#include <pybind11/stl.h>

#include <optional>

#include "python/bindings.h"
#include "python/conversions.h"
#include "study/order/order_reconstruction.h"
#include "study/order/von_mises.h"

namespace qorpy {

namespace {

using study::StudyRecord;

// The columns hold one row per organ, record after record, so a record with several organs repeats
// its id and plant name.
py::dict orderOf(const std::vector<StudyRecord>& records, double angle, std::optional<double> kappa,
                 std::optional<double> rate) {
  study::order::FitOptions options;
  options.angleDeg = angle;
  options.kappa = kappa;
  options.rate = rate;
  // Written as a negated condition so that NaN, which fails every comparison, is refused too; the
  // same holds for kappa and rate.
  if (!(angle > 0 && angle < 360)) throw py::value_error("angle: above 0 and below 360");
  if (kappa && !(*kappa > 0 && *kappa <= study::order::kMaxKappa))
    throw py::value_error("kappa: above 0, at most 500");
  if (rate && !(*rate >= 0 && *rate < 1)) throw py::value_error("rate: from 0, below 1");
  study::order::StudyOrder result;
  {
    // The fit runs without Python's lock. The block ends before the lists below are touched,
    // because they are Python objects and need the lock again.
    py::gil_scoped_release unlocked;
    result = study::order::reconstructOrder(records, options);
  }
  std::vector<int> record, measured, reconstructed;
  std::vector<double> p;
  py::list plant, kind, tooShort;
  // Pairs result.records[i] with records[i], so the fit's results must have the order and the
  // length of the input.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (result.records[i].tooShort) tooShort.append(records[i].id);
    for (const study::order::OrganPlace& o : result.records[i].organs) {
      record.push_back(records[i].id);
      plant.append(text(records[i].plant));
      measured.push_back(o.measured);
      reconstructed.push_back(o.reconstructed);
      p.push_back(o.pPermuted);
      kind.append(study::order::kindName(o.kind));
    }
  }
  py::dict columns;
  columns["record"] = toArray(std::move(record));
  columns["plant"] = plant;
  columns["measured_position"] = toArray(std::move(measured));
  columns["reconstructed_position"] = toArray(std::move(reconstructed));
  columns["p_permuted"] = toArray(std::move(p));
  columns["kind"] = kind;
  py::dict out;
  out["columns"] = columns;
  out["angle"] = angle;
  // Taken from the fitted model, not from the arguments, so the caller gets numbers even after
  // passing None; the angle above is the argument handed back.
  out["kappa"] = result.fit.model.kappa;
  out["rate"] = study::order::ratePerOrgan(result.fit.model);
  out["converged"] = result.fit.converged;
  out["too_short"] = tooShort;
  return out;
}

}  // namespace

void bindOrder(py::module_& m) {
  m.def("order", &orderOf, py::arg("records"), py::arg("angle"), py::arg("kappa"), py::arg("rate"));
}

}  // namespace qorpy
