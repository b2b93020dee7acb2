#ifndef MELLIFLUX_ATOMOPT_POTENTIALENERGYSURFACE_H
#define MELLIFLUX_ATOMOPT_POTENTIALENERGYSURFACE_H

#include <vector>

#include <lbfgs.h>

#include "ForceField.h"

namespace melliflux {

// Adapts a force field to the L-BFGS minimizer of liblbfgs. Stateless: every
// relaxation keeps its working data in its own call, so many threads may
// relax different structures on one shared force field at once.
class PotentialEnergySurface {
 public:
  static double Energy(const std::vector<double>& x, const ForceField& ff);
  // Energy of x; g is overwritten with the gradient.
  static double EnergyGrad(const std::vector<double>& x, const ForceField& ff,
                           std::vector<double>& g);
  // Array form: x and g hold ff.GetDOF() doubles each.
  static double EnergyGrad(const double* x, const ForceField& ff, double* g);

  // liblbfgs callbacks. The instance is the relaxation's workspace, which
  // holds the force field and reusable coordinate and gradient lists, so
  // that an evaluation allocates nothing.
  static lbfgsfloatval_t evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g,
                                  int n, lbfgsfloatval_t step);
  static int progress(void* instance, const lbfgsfloatval_t* x, const lbfgsfloatval_t* g,
                      lbfgsfloatval_t fx, lbfgsfloatval_t xnorm, lbfgsfloatval_t gnorm,
                      lbfgsfloatval_t step, int n, int k, int ls);

  // Relaxes x in place with liblbfgs's default settings to the nearest local
  // minimum; energy receives (and the call returns) the energy of the
  // coordinates left in x, whatever status the minimizer ended with.
  static double LocalOptimization(std::vector<double>& x, const ForceField& ff, double& energy);

 private:
  struct Workspace;
};

}  // namespace melliflux

#endif
