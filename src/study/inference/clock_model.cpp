/*
 * Scores and fits the fixed-angle clock, the simple rival to the field model. clockTerms turns the
 * organs used by the field's last evaluation into angle differences tagged with plant and weight.
 * fitClock then searches kappa and the lapse over those terms, calling clockLogLikelihood at each
 * trial point, which settles the plants' signs by itself. The field likelihood must therefore have
 * been evaluated at the wanted parameters before clockTerms is called.
 */
#include "study/inference/clock_model.h"

#include <boost/math/special_functions/bessel.hpp>
#include <nlopt.hpp>

#include <cmath>
#include <limits>

#include "core/constants.h"
#include "study/inference/plant_resampling.h"

namespace study::inference {

namespace {

// 137.5 degrees as the model reads divergences: degrees / 360 * 3.1415 * 2.
const double kGolden = 137.5 / 360 * core::kHalfTurn * 2;
// Kappa stays above 0 because its logarithm is searched, and the lapse below 1 so that log(1 -
// lapse) is finite. At kappa 500 the Bessel function is about 2.5e215, which a double holds; a
// little above 700 it would overflow.
constexpr double kLeastKappa = 1e-3, kMostKappa = 500, kMostLapse = 0.99;

// The angle enters through its cosine, so differences need no wrapping into one turn. At kappa 0
// this is the uniform density, -log(kCircle).
double logVonMises(double d, double kappa) {
  return kappa * std::cos(d) - std::log(kCircle) -
         std::log(boost::math::cyl_bessel_i(0, kappa));
}

}  // namespace

std::vector<ClockTerm> clockTerms(const FieldLikelihood& field) {
  const auto& records = field.records();
  std::vector<int> plantOf(records.size());
  const std::vector<Plant> plants = plantsOf(records);
  for (std::size_t p = 0; p < plants.size(); ++p)
    for (std::size_t r : plants[p].records) plantOf[r] = static_cast<int>(p);
  std::vector<ClockTerm> terms;
  for (std::size_t i = 0; i < field.organs().size(); ++i) {
    // Leaving out the organs the field did not score keeps both models on the same data, without
    // which their AICs could not be compared.
    if (!field.informative(i) || field.weight(i) == 0) continue;
    const AnalysedOrgan& o = field.organs()[i];
    const StudyRecord& r = records[o.record];
    // Prims run from the youngest to the oldest, so prim + 1 is the next older organ, and an
    // analysed organ must not be the last of its record.
    const double delta = r.prims[static_cast<std::size_t>(o.prim)].angle -
                         r.prims[static_cast<std::size_t>(o.prim) + 1].angle;
    terms.push_back({delta, plantOf[o.record], static_cast<int>(field.weight(i))});
  }
  return terms;
}

double clockLogLikelihood(const std::vector<ClockTerm>& terms, double kappa, double lapse,
                          std::vector<int>* sign) {
  int plants = 0;
  // The plant count is the largest index plus one. An index without terms adds 0 to the total and
  // keeps the sign +1.
  for (const ClockTerm& t : terms) plants = std::max(plants, t.plant + 1);
  std::vector<double> plus(static_cast<std::size_t>(plants)), minus(static_cast<std::size_t>(plants));
  const double logLapse = lapse > 0 ? std::log(lapse) - std::log(kCircle)
                                    : -std::numeric_limits<double>::infinity();
  const double logKeep = std::log1p(-lapse);
  for (const ClockTerm& t : terms) {
    // Both turning directions are scored for each term, p peaking at a difference of +137.5
    // degrees and m at -137.5.
    const double p = logAddExp(logKeep + logVonMises(t.delta - kGolden, kappa), logLapse);
    const double m = logAddExp(logKeep + logVonMises(t.delta + kGolden, kappa), logLapse);
    plus[static_cast<std::size_t>(t.plant)] += p * t.weight;
    minus[static_cast<std::size_t>(t.plant)] += m * t.weight;
  }
  double total = 0;
  if (sign) sign->assign(static_cast<std::size_t>(plants), 1);
  for (int k = 0; k < plants; ++k) {
    // The sign is chosen for a plant as a whole: sums of -12 for plus and -20 for minus add -12 to
    // the total and give +1. A tie also gives +1.
    const bool up = plus[static_cast<std::size_t>(k)] >= minus[static_cast<std::size_t>(k)];
    total += up ? plus[static_cast<std::size_t>(k)] : minus[static_cast<std::size_t>(k)];
    if (sign && !up) (*sign)[static_cast<std::size_t>(k)] = -1;
  }
  return total;
}

ClockFit fitClock(const std::vector<ClockTerm>& terms) {
  struct Best {
    const std::vector<ClockTerm>* terms;
    double value = -std::numeric_limits<double>::infinity();
    std::vector<double> x;
  } best{&terms, -std::numeric_limits<double>::infinity(), {}};
  auto f = [](const std::vector<double>& x, std::vector<double>&, void* data) {
    Best& b = *static_cast<Best*>(data);
    const double v = clockLogLikelihood(*b.terms, std::exp(x[0]), x[1]);
    // The best point is shared by all six starts, so a start that ends badly or throws cannot lose
    // a better one found earlier. A NaN fails the comparison and is not recorded.
    if (v > b.value) b.value = v, b.x = x;
    return std::isfinite(v) ? v : -1e300;
  };
  // From the better of a few starts: the likelihood in kappa can have two humps (a
  // tight clock with a large lapse, a loose one without).
  ClockFit out;
  for (double k0 : {0.5, 4.0, 30.0})
    for (double l0 : {0.05, 0.4}) {
      nlopt::opt opt(nlopt::LN_SBPLX, 2);
      opt.set_lower_bounds({std::log(kLeastKappa), 0});
      opt.set_upper_bounds({std::log(kMostKappa), kMostLapse});
      opt.set_max_objective(f, &best);
      opt.set_ftol_abs(1e-9);
      opt.set_xtol_rel(1e-8);
      opt.set_maxeval(2000);
      std::vector<double> x = {std::log(k0), l0};
      double fx = 0;
      try {
        opt.optimize(x, fx);
      } catch (const std::exception&) {
        // The best point seen stands.
      }
    }
  out.kappa = std::exp(best.x[0]);
  out.lapse = best.x[1];
  // Evaluated once more at the winning point, because the search itself does not collect the
  // signs.
  out.logLikelihood = clockLogLikelihood(terms, out.kappa, out.lapse, &out.sign);
  out.signs = static_cast<int>(out.sign.size());
  out.parameters = 2 + out.signs;
  return out;
}

}  // namespace study::inference
