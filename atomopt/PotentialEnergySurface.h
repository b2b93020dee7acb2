#ifndef MELLIFLUX_ATOMOPT_POTENTIALENERGYSURFACE_H
#define MELLIFLUX_ATOMOPT_POTENTIALENERGYSURFACE_H

#include <vector>

#include "ForceField.h"

namespace melliflux {

// Adapts a force field to the suite's L-BFGS relaxation. Stateless: working
// data lives in per-thread buffers, so many threads may relax different
// structures on one shared force field at once.
class PotentialEnergySurface {
 public:
  static double Energy(const std::vector<double>& x, const ForceField& ff);
  // Energy of x; g is overwritten with the gradient.
  static double EnergyGrad(const std::vector<double>& x, const ForceField& ff,
                           std::vector<double>& g);
  // Array form: x and g hold ff.GetDOF() doubles each.
  static double EnergyGrad(const double* x, const ForceField& ff, double* g);

  // Relaxes x in place to the nearest local minimum; energy receives (and
  // the call returns) the energy of the coordinates left in x, whatever the
  // minimizer reported.
  static double LocalOptimization(std::vector<double>& x, const ForceField& ff, double& energy);
  // The same relaxation on the energy plus weight times the sum of the
  // interatomic distances (the funnel search's first phase).
  static void CompactedOptimization(std::vector<double>& x, const ForceField& ff,
                                      double weight);
};

}  // namespace melliflux

#endif
