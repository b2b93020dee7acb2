#include "Relaxation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

// GCC 12 flags Eigen's AVX-512 packet code as possibly uninitialised (a known
// false alarm of its own intrinsics header); the warning is silenced for the
// minimizer's headers only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <Eigen/Core>
#include <LBFGS.h>
#pragma GCC diagnostic pop

namespace melliflux {

namespace {

// The minimizer's settings: history 6, gradient tolerance 1e-5, at
// most 40 line-search trials, sufficient decrease 1e-4, curvature 0.9, step
// bounds 1e-20 and 1e20, backtracking until the Wolfe condition holds. The
// Nocedal-Wright line search is not used: from some starts it takes hundreds
// of thousands of evaluations or ends in NaN.
LBFGSpp::LBFGSParam<double> Settings() {
  LBFGSpp::LBFGSParam<double> p;
  p.m = 6;
  p.epsilon = Relaxation::kTolerance;
  p.epsilon_rel = Relaxation::kTolerance;
  p.past = 0;
  p.max_iterations = Relaxation::kMaxIterations;
  p.linesearch = LBFGSpp::LBFGS_LINESEARCH_BACKTRACKING_WOLFE;
  p.max_linesearch = 40;
  p.min_step = 1e-20;
  p.max_step = 1e20;
  p.ftol = 1e-4;
  p.wolfe = 0.9;
  return p;
}

// Thrown out of the minimizer at the first point whose energy or gradient
// is not finite: nothing downhill of it can be trusted, and the minimizer
// would otherwise go on with NaN coordinates to its iteration bound.
struct NonFinitePoint {};

// The objective as the minimizer calls it. It remembers the lowest energy
// evaluated and its point: when the minimizer gives up (it throws on a
// failed line search), its vector holds a rejected trial point, and the
// relaxation hands back the best point it reached instead.
struct Objective {
  Relaxation::EnergyGradFn f;
  void* context;
  Eigen::VectorXd* best;
  double bestEnergy;
  bool hasBest;
  Eigen::VectorXd* failed;
  double failedEnergy;

  double operator()(const Eigen::VectorXd& x, Eigen::VectorXd& g) {
    const double e = f(context, x.data(), g.data());
    if (!std::isfinite(e) || !g.allFinite()) {
      *failed = x;
      failedEnergy = std::isfinite(e) ? std::numeric_limits<double>::quiet_NaN() : e;
      throw NonFinitePoint();
    }
    if (!hasBest || e < bestEnergy) {
      *best = x;
      bestEnergy = e;
      hasBest = true;
    }
    return e;
  }
};

// Per-thread minimizer state, kept between relaxations: once a thread has
// relaxed a structure of a given size, the next relaxation of that size
// reuses every buffer.
struct Workspace {
  LBFGSpp::LBFGSParam<double> param = Settings();
  LBFGSpp::LBFGSSolver<double, LBFGSpp::LineSearchBacktracking> solver{param};
  Eigen::VectorXd x;
  Eigen::VectorXd best;
  Eigen::VectorXd failed;
};

}  // namespace

double Relaxation::Relax(std::vector<double>& x, EnergyGradFn f, void* context,
                         double tolerance) {
  thread_local Workspace w;
  // The solver reads its settings by reference, at every iteration.
  w.param.epsilon = tolerance;
  w.param.epsilon_rel = tolerance;
  const Eigen::Index n = static_cast<Eigen::Index>(x.size());
  w.x.resize(n);
  w.best.resize(n);
  std::copy(x.begin(), x.end(), w.x.data());

  Objective objective{f, context, &w.best, 0.0, false, &w.failed, 0.0};
  double fx = 0.0;
  bool finished = true;
  try {
    w.solver.minimize(objective, w.x, fx);
  } catch (const NonFinitePoint&) {
    // The failure: the point where it happened, with its energy.
    std::copy(w.failed.data(), w.failed.data() + n, x.begin());
    return objective.failedEnergy;
  } catch (const std::exception&) {
    // A failed line search or a non-descent direction: rounding at the
    // bottom of a well, or a landscape the minimizer cannot follow.
    finished = false;
  }

  if (finished) {
    std::copy(w.x.data(), w.x.data() + n, x.begin());
    return fx;
  }
  // Every evaluation was finite, the start included: the best point reached.
  if (objective.hasBest) {
    std::copy(w.best.data(), w.best.data() + n, x.begin());
    return objective.bestEnergy;
  }
  // The minimizer stopped before its first evaluation: the start, as it is.
  std::vector<double> g(x.size());
  return f(context, x.data(), g.data());
}

}  // namespace melliflux
