#ifndef MELLIFLUX_COMMON_RELAXATION_H
#define MELLIFLUX_COMMON_RELAXATION_H

#include <vector>

namespace melliflux {

// The one L-BFGS relaxation of the suite, shared by every optimizer that
// relaxes on an analytic energy and gradient.
class Relaxation {
 public:
  // Evaluation callback: the energy at x, with the gradient written to g
  // (both hold the relaxation's number of coordinates).
  using EnergyGradFn = double (*)(void* context, const double* x, double* g);

  // Relaxes x in place to the nearest local minimum of f, where
  // f(const double* x, double* g) returns the energy at x and writes the
  // gradient to g (x.size() values each). Returns the energy of the point
  // left in x: the minimum, or the lowest point reached when the minimizer
  // gives up. A point whose energy or gradient is not finite ends the
  // relaxation at once as a failure: x is left at that point and the result
  // is its energy, or NaN when only its gradient was not finite. The
  // minimizer stops where the gradient's norm is at most tolerance, or
  // tolerance times the norm of x.
  template <class F>
  static double Relax(std::vector<double>& x, F&& f, double tolerance = kTolerance) {
    // A lambda object, so that plain functions pass through the same way.
    auto call = [&f](const double* v, double* g) -> double { return f(v, g); };
    return Relax(
        x,
        [](void* context, const double* v, double* g) -> double {
          return (*static_cast<decltype(call)*>(context))(v, g);
        },
        &call, tolerance);
  }

  static double Relax(std::vector<double>& x, EnergyGradFn f, void* context,
                      double tolerance = kTolerance);

  // The gradient tolerance of a converged relaxation: minima so relaxed
  // agree in energy far below the tolerance at which the searches call two
  // energies the same.
  static constexpr double kTolerance = 1e-5;

  // Bound on the minimizer's iterations: a relaxation that never converges
  // must not hang a run. Converging relaxations of clusters of hundreds of
  // atoms take a few thousand.
  static constexpr int kMaxIterations = 100000;
};

}  // namespace melliflux

#endif
