/*
 * Finds the field parameters of highest likelihood and the 95 % interval of each one searched. A
 * coarse grid picks the start, NLopt refines it, and then each free parameter is stepped away from
 * the estimate in both directions while the others are searched again, until the objective has
 * dropped by 1.92. When such a profile climbs above the estimate, the search starts again from
 * there and the profiles are retaken. Parameters are addressed by index throughout, and the search
 * works in its own coordinates, with the temperature as a logarithm. Parallel parts give each
 * worker its own copy of the likelihood.
 */
#include "study/inference/fit.h"

#include <nlopt.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/number_text.h"
#include "study/task_pool.h"

namespace study::inference {

// The position in this array is the parameter's index everywhere: in the bounds, in
// FitSettings::fixed, in the grid's axes and in the switches of parameterValue and
// setParameterValue. Reordering one means reordering them all.
const std::array<const char*, kFieldParameters> kFieldParameterNames = {
    "alpha", "beta", "Distance", "temperature", "lapse"};
// The temperature's lower bound must stay above zero, because searchLow takes its logarithm.
const std::array<double, kFieldParameters> kLowerBounds = {0, 0, 0, 1e-4, 0};
const std::array<double, kFieldParameters> kUpperBounds = {20, 5, 2, 100, 0.99};

namespace {

constexpr int kTemperature = 3;
// 2 (log L_max - log L) at the ends of a 95 % interval: the chi-square quantile, 1 df.
constexpr double kHalfChiSquare95 = 3.84 / 2;

// The search's coordinate of parameter i: the temperature's logarithm, the others as
// they are.
double toSearch(int i, double v) { return i == kTemperature ? std::log(v) : v; }
double fromSearch(int i, double x) { return i == kTemperature ? std::exp(x) : x; }
// The bounds in search coordinates. For the temperature they are log(1e-4) = -9.21 and log(100) =
// 4.61, a range of about 13.8; for the others they are the plain bounds.
double searchLow(int i) { return toSearch(i, kLowerBounds[static_cast<std::size_t>(i)]); }
double searchHigh(int i) { return toSearch(i, kUpperBounds[static_cast<std::size_t>(i)]); }

// What one NLopt run needs to reach through its void pointer, together with the best point seen so
// far. x[k] is the search coordinate of parameter free[k], so the two vectors share their order
// and length.
struct Search {
  FieldLikelihood* likelihood;
  FieldParameters base;       // the held values
  std::vector<int> free;      // parameters searched
  double best = -std::numeric_limits<double>::infinity();
  std::vector<double> bestX;
  int evaluations = 0;

  FieldParameters at(const std::vector<double>& x) const {
    FieldParameters f = base;
    for (std::size_t k = 0; k < free.size(); ++k) setParameterValue(f, free[k], fromSearch(free[k], x[k]));
    return f;
  }
  double value(const std::vector<double>& x) {
    ++evaluations;
    const double v = likelihood->evaluate(at(x)).objective;
    // A value that is not finite becomes a very poor but finite one, so the optimiser can move
    // away from it. It still exceeds the initial -infinity, so the first evaluation fills bestX
    // whatever it returns.
    const double l = std::isfinite(v) ? v : -1e300;
    if (l > best) {
      best = l;
      bestX = x;
    }
    return l;
  }
};

// The gradient argument stays unnamed because both algorithms used here, BOBYQA and Sbplx, work
// without derivatives.
double objective(const std::vector<double>& x, std::vector<double>&, void* data) {
  return static_cast<Search*>(data)->value(x);
}

struct Optimum {
  FieldParameters f;
  double logL = 0;
  bool converged = true;
  int evaluations = 0;
};

// The best of `free` from `start` (the other parameters as `start` has them).
Optimum optimise(FieldLikelihood& likelihood, const FieldParameters& start,
                 const std::vector<int>& free, int maxEvaluations, double tolerance) {
  Search s{&likelihood, start, free, -std::numeric_limits<double>::infinity(), {}, 0};
  std::vector<double> x;
  for (int i : free) x.push_back(toSearch(i, parameterValue(start, i)));
  Optimum o;
  // With nothing to search, a single evaluation at the start gives the result. A profile comes
  // here when its parameter is the only free one.
  if (free.empty()) {
    o.f = start;
    o.logL = likelihood.evaluate(start).objective;
    o.evaluations = 1;
    return o;
  }
  // BOBYQA (a quadratic model within the bounds) needs far fewer evaluations than a
  // simplex on this smooth surface; it needs two parameters at least.
  nlopt::opt opt(free.size() >= 2 ? nlopt::LN_BOBYQA : nlopt::LN_SBPLX,
                 static_cast<unsigned>(free.size()));
  std::vector<double> lo, hi, step;
  for (std::size_t k = 0; k < free.size(); ++k) {
    lo.push_back(searchLow(free[k]));
    hi.push_back(searchHigh(free[k]));
    // NLopt refuses a start outside the bounds. A start on a bound can also end up just outside it
    // through the rounding of exp and log.
    x[k] = std::clamp(x[k], lo[k], hi[k]);
    // The first step is a twentieth of the range in search coordinates: 1 for alpha, and 0.69 for
    // the temperature, which is a factor of about 2.
    step.push_back(0.05 * (hi[k] - lo[k]));
  }
  opt.set_lower_bounds(lo);
  opt.set_upper_bounds(hi);
  opt.set_initial_step(step);
  opt.set_max_objective(objective, &s);
  opt.set_ftol_abs(tolerance);
  opt.set_xtol_rel(1e-6);
  opt.set_maxeval(maxEvaluations);
  double fx = 0;
  try {
    const nlopt::result r = opt.optimize(x, fx);
    // Running out of evaluations is the stop that counts as not converged; meeting the ftol or
    // xtol tolerance counts as converged.
    o.converged = r != nlopt::MAXEVAL_REACHED && r != nlopt::MAXTIME_REACHED;
  } catch (const nlopt::roundoff_limited&) {
    // Converged as far as doubles allow: the best point seen stands.
  } catch (const std::exception&) {
    o.converged = false;
  }
  // The answer comes from the best point Search recorded, not from x, so it is also there when
  // optimize ended in an exception.
  o.f = s.at(s.bestX);
  o.logL = s.best;
  o.evaluations = s.evaluations;
  return o;
}

std::vector<int> freeParameters(const FitSettings& s) {
  std::vector<int> free;
  for (int i = 0; i < kFieldParameters; ++i)
    if (!s.fixed[static_cast<std::size_t>(i)]) free.push_back(i);
  return free;
}

// Overwrites the held parameters in a start, so that a start taken from elsewhere cannot carry
// another value for them.
FieldParameters heldStart(const FitSettings& s, FieldParameters f) {
  for (int i = 0; i < kFieldParameters; ++i)
    if (s.fixed[static_cast<std::size_t>(i)]) setParameterValue(f, i, *s.fixed[static_cast<std::size_t>(i)]);
  return f;
}

// The coarse grid: each geometry's rings once, the temperatures and lapses on them. A
// task takes one alpha and Distance through every beta, so that each of its betas after
// the first reuses the distance factors.
FieldParameters gridStart(FieldLikelihood& likelihood, const FitSettings& s,
                          const std::function<void(std::size_t)>& done) {
  const std::array<std::vector<double>, kFieldParameters> axes = {
      std::vector<double>{1, 2.5, 5, 10}, {0.1, 0.4, 1.2}, {0.05, 0.15, 0.4},
      {0.003, 0.01, 0.03, 0.1, 0.3, 1}, {0.02, 0.1, 0.3}};
  // A held parameter has an axis of one value, which shrinks the grid. With nothing held there are
  // 4 * 3 * 3 = 36 geometries with 6 * 3 = 18 temperature and lapse pairs each, 648 evaluations in
  // all.
  auto axis = [&](int i) {
    const auto& f = s.fixed[static_cast<std::size_t>(i)];
    return f ? std::vector<double>{*f} : axes[static_cast<std::size_t>(i)];
  };
  std::vector<FieldParameters> geometries;
  for (double a : axis(0))
    for (double b : axis(1))
      for (double d : axis(2)) geometries.push_back({a, b, d, 1, 0});
  const std::size_t betas = axis(1).size(), distances = axis(2).size();
  const int jobs = jobCount(s.jobs);
  std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
  // The parallelism lies in the tasks, so each copy runs on one job.
  for (FieldLikelihood& w : workers) {
    w.setJobs(1);
    w.keepDistanceFactors(true);
  }
  std::vector<FieldParameters> best(geometries.size());
  std::vector<double> bestL(geometries.size(), -std::numeric_limits<double>::infinity());
  runTasks(geometries.size() / betas, jobs, [&](std::size_t task, int worker) {
    const std::size_t a = task / distances, d = task % distances;
    for (std::size_t b = 0; b < betas; ++b) {
      // Inverts the nesting of the loops that filled geometries: alpha outermost, then beta, then
      // Distance. With 3 betas and 3 distances, task 7 has a = 2 and d = 1 and visits g = 19, 22
      // and 25, which are alpha 5 and Distance 0.15 with each beta. No two tasks share a g, so
      // best and bestL need no lock.
      const std::size_t g = (a * betas + b) * distances + d;
      for (double t : axis(3))
        for (double e : axis(4)) {
          FieldParameters f = geometries[g];
          f.temperature = t;
          f.lapse = e;
          const double l = workers[static_cast<std::size_t>(worker)].evaluate(f).objective;
          if (l > bestL[g]) bestL[g] = l, best[g] = f;
        }
    }
  }, done);
  // Chosen after all tasks are done and with a strict comparison, so a tie goes to the lowest
  // index however the tasks were scheduled.
  std::size_t top = 0;
  for (std::size_t g = 1; g < geometries.size(); ++g)
    if (bestL[g] > bestL[top]) top = g;
  return best[top];
}

// A profile's point above the estimate by less than this is the searches' tolerance.
constexpr double kNegligibleLogL = 0.01;

struct ProfileEnd {
  double value = 0;
  bool atBound = false;
  // The profile's best point where it beat the estimate (bestLogL -inf where none did).
  FieldParameters best;
  double bestLogL = -std::numeric_limits<double>::infinity();
};

// One end of parameter i's interval: `side` -1 below the estimate, +1 above.
ProfileEnd profileEnd(FieldLikelihood& likelihood, const FitResult& fit, int i, int side,
                      const std::vector<int>& free) {
  std::vector<int> others;
  for (int k : free)
    if (k != i) others.push_back(k);
  // The drop is measured on the objective, the quantity the searches maximise, so that profile and
  // estimate are compared on the same scale.
  const double target = fit.value.objective - kHalfChiSquare95;
  const double est = toSearch(i, parameterValue(fit.best, i));
  const double bound = side < 0 ? searchLow(i) : searchHigh(i);
  ProfileEnd end;
  // Holds parameter i at x and searches the others, starting from the point passed in, which it
  // replaces by the optimum found. Starting from a neighbouring optimum keeps these searches
  // short. A value above the estimate's by more than 1e-6 is noted in end, for fitField to restart
  // from.
  auto profile = [&](double x, FieldParameters& from) {
    setParameterValue(from, i, fromSearch(i, x));
    // A profile point needs log L to well within the interval's 1.92.
    const Optimum o = optimise(likelihood, from, others, 300, 1e-4);
    from = o.f;
    if (o.logL > fit.value.objective + 1e-6 && o.logL > end.bestLogL)
      end.bestLogL = o.logL, end.best = o.f;
    return o.logL;
  };
  FieldParameters inside = fit.best;
  double in = est;
  // Distances are measured from the estimate and double each time. For alpha estimated at 5, the
  // upper side tries 5.4, 5.8, 6.6, 8.2, 11.4, 17.8 and then the bound 20, stopping at the first
  // point below the target.
  double h = 0.02 * (searchHigh(i) - searchLow(i));
  for (;;) {
    double out = est + side * h;
    const bool last = side < 0 ? out <= bound : out >= bound;
    if (last) out = bound;
    FieldParameters trial = inside;
    if (profile(out, trial) < target) {
      // Bisect between the last point inside and the first outside.
      double a = in, b = out;
      // Seven halvings cut the bracket to 1/128 of its width: a crossing between 11.4 and 17.8 is
      // narrowed to 0.05, and its middle is returned. For the temperature the halving is done on
      // the logarithm.
      for (int step = 0; step < 7; ++step) {
        const double m = 0.5 * (a + b);
        FieldParameters mid = inside;
        if (profile(m, mid) >= target) a = m, inside = mid;
        else b = m;
      }
      end.value = fromSearch(i, 0.5 * (a + b));
      return end;
    }
    inside = trial;
    in = out;
    // The bound itself was still within 1.92 of the maximum, so the interval is cut there and
    // marked as such.
    if (last) {
      end.value = fromSearch(i, bound);
      end.atBound = true;
      return end;
    }
    h *= 2;
  }
}

std::string shown(double v) { return numberText(v); }

void boundWarnings(FitResult& r) {
  for (int i = 0; i < kFieldParameters; ++i) {
    ParameterFit& p = r.parameters[static_cast<std::size_t>(i)];
    if (p.fixed) continue;
    const double lo = kLowerBounds[static_cast<std::size_t>(i)], hi = kUpperBounds[static_cast<std::size_t>(i)];
    // Nearness is judged in search coordinates, as a millionth of the range: 2e-5 for alpha.
    const double tol = 1e-6 * (toSearch(i, hi) - toSearch(i, lo));
    const double x = toSearch(i, p.estimate);
    if (x - toSearch(i, lo) <= tol || toSearch(i, hi) - x <= tol) {
      p.onBound = true;
      r.warnings.push_back(std::string(kFieldParameterNames[static_cast<std::size_t>(i)]) +
                           ": the estimate " + shown(p.estimate) + " lies on the search's bound [" +
                           shown(lo) + ", " + shown(hi) + "]");
    }
  }
}

}  // namespace

// The match is exact, including case: "Distance" gives 2, "distance" gives -1, as does any unknown
// name.
int fieldParameterIndex(const std::string& name) {
  for (int i = 0; i < kFieldParameters; ++i)
    if (name == kFieldParameterNames[static_cast<std::size_t>(i)]) return i;
  return -1;
}

// An index outside 0 to 4 falls to the lapse, here and in setParameterValue, so callers must check
// the -1 of fieldParameterIndex first.
double parameterValue(const FieldParameters& f, int i) {
  switch (i) {
    case 0: return f.alpha;
    case 1: return f.beta;
    case 2: return f.distance;
    case 3: return f.temperature;
    default: return f.lapse;
  }
}

void setParameterValue(FieldParameters& f, int i, double v) {
  switch (i) {
    case 0: f.alpha = v; break;
    case 1: f.beta = v; break;
    case 2: f.distance = v; break;
    case 3: f.temperature = v; break;
    default: f.lapse = v; break;
  }
}

// A single search from the given start, without grid or profiles; the interval ends stay NaN until
// fitField fills them. The held values of the settings override those in start. The closing
// evaluation supplies the full LikelihoodValue and is not counted in evaluations.
FitResult refitField(FieldLikelihood& likelihood, const FitSettings& s,
                     const FieldParameters& start) {
  const std::vector<int> free = freeParameters(s);
  const Optimum o = optimise(likelihood, heldStart(s, start), free, s.maxEvaluations, 1e-7);
  FitResult r;
  r.best = o.f;
  r.value = likelihood.evaluate(o.f);
  r.converged = o.converged;
  r.evaluations = o.evaluations;
  r.freeParameters = static_cast<int>(free.size());
  for (int i = 0; i < kFieldParameters; ++i) {
    ParameterFit& p = r.parameters[static_cast<std::size_t>(i)];
    p.estimate = parameterValue(o.f, i);
    p.fixed = s.fixed[static_cast<std::size_t>(i)].has_value();
    p.profileLow = p.profileHigh = std::numeric_limits<double>::quiet_NaN();
  }
  if (!o.converged)
    r.warnings.push_back("the search stopped after " + std::to_string(o.evaluations) +
                         " evaluations without converging; the estimate may not be the best");
  boundWarnings(r);
  return r;
}

FitResult fitField(FieldLikelihood& likelihood, const FitSettings& s,
                   const std::function<void(std::size_t, std::size_t)>& progress) {
  for (int i = 0; i < kFieldParameters; ++i) {
    const auto& f = s.fixed[static_cast<std::size_t>(i)];
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (f && !(*f >= kLowerBounds[static_cast<std::size_t>(i)] &&
               *f <= kUpperBounds[static_cast<std::size_t>(i)]))
      throw StudyError(std::string(kFieldParameterNames[static_cast<std::size_t>(i)]) + " " +
                       shown(*f) + ": outside [" + shown(kLowerBounds[static_cast<std::size_t>(i)]) +
                       ", " + shown(kUpperBounds[static_cast<std::size_t>(i)]) + "]");
  }
  const std::vector<int> free = freeParameters(s);
  const std::size_t gridSteps = 1;
  const std::size_t sides = s.profiles ? 2 * free.size() : 0;
  // One step for the grid, one for the search and one for each profile end: 12 with all five
  // parameters free and profiles on.
  const std::size_t total = gridSteps + 1 + sides;
  auto say = [&](std::size_t done) {
    if (progress) progress(done, total);
  };
  likelihood.setJobs(jobCount(s.jobs));
  const FieldParameters start = gridStart(likelihood, s, {});
  say(1);
  FitResult r = refitField(likelihood, s, start);
  say(2);
  if (s.profiles && !free.empty()) {
    const int jobs = jobCount(s.jobs);
    std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
    for (FieldLikelihood& w : workers) w.setJobs(1);
    std::vector<ProfileEnd> ends(sides);
    // A profile that finds a higher log L than the estimate shows that the search
    // stopped short: the search starts again from the profiles' best point and the
    // profiles are taken again, at most kRestarts times (deterministic: the best point
    // of the lowest-numbered end on a tie).
    constexpr int kRestarts = 2;
    double shortBy = 0;  // how much higher the profiles' best point is, in the end
    // Rounds 0 to 2 take the profiles, with a new search between them. Each time r is replaced the
    // loop goes round again, so on leaving it ends always belongs to the r being returned.
    for (int round = 0;; ++round) {
      runTasks(sides, jobs, [&](std::size_t k, int worker) {
        // Even k is the lower end and odd k the upper: with parameters 0, 2 and 3 free, k = 3 is
        // the upper end of parameter 2. Later rounds report no progress, which would otherwise
        // count past the total.
        ends[k] = profileEnd(workers[static_cast<std::size_t>(worker)], r, free[k / 2],
                             k % 2 == 0 ? -1 : 1, free);
      }, [&](std::size_t done) { if (round == 0) say(2 + done); });
      const ProfileEnd* better = nullptr;
      for (const ProfileEnd& e : ends)
        if (e.bestLogL > (better ? better->bestLogL : r.value.objective)) better = &e;
      shortBy = better ? better->bestLogL - r.value.objective : 0;
      if (!better || round == kRestarts) break;
      FitResult again = refitField(likelihood, s, better->best);
      // A new search that gains nothing is dropped, and the old estimate keeps the profiles just
      // taken around it.
      if (!(again.value.objective > r.value.objective)) break;
      // The count adds up the main searches; the evaluations spent inside profiles are not part of
      // it.
      again.evaluations += r.evaluations;
      again.restarts = r.restarts + 1;
      r = std::move(again);
    }
    for (std::size_t k = 0; k < free.size(); ++k) {
      const int i = free[k];
      ParameterFit& p = r.parameters[static_cast<std::size_t>(i)];
      const ProfileEnd& lo = ends[2 * k];
      const ProfileEnd& hi = ends[2 * k + 1];
      p.profileLow = lo.value;
      p.profileHigh = hi.value;
      p.lowAtBound = lo.atBound;
      p.highAtBound = hi.atBound;
      const std::string name = kFieldParameterNames[static_cast<std::size_t>(i)];
      if (lo.atBound && hi.atBound)
        r.warnings.push_back(name + ": the profile is flat: log L stays within 1.92 of its maximum "
                                    "from bound to bound, so the data do not identify it");
      else if (lo.atBound || hi.atBound)
        r.warnings.push_back(name + ": the 95 % interval reaches the search's bound " +
                             shown(lo.atBound ? lo.value : hi.value) + "; the interval is cut there");
    }
    // Below kNegligibleLogL the difference is the searches' tolerance, not a maximum
    // missed: the intervals' criterion is 1.92.
    if (shortBy > kNegligibleLogL)
      r.warnings.push_back("a profile found a log-likelihood " + shown(shortBy) +
                           " higher than the estimate: the search stopped short of the "
                           "maximum; the intervals are approximate");
    say(total);
  }
  return r;
}

}  // namespace study::inference
