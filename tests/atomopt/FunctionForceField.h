/*
 * A force field whose energy and gradient come from a function fixed at construction. Each
 * evaluation checks the configuration against 3n coordinates, sets the gradient to 3n zeros and
 * passes both on, so the function need only write the nonzero components.
 */
#ifndef MELLIFLUX_TESTS_ATOMOPT_FUNCTIONFORCEFIELD_H
#define MELLIFLUX_TESTS_ATOMOPT_FUNCTIONFORCEFIELD_H

#include <functional>
#include <utility>
#include <vector>

#include "ForceField.h"

namespace melliflux::test {

// A force field given by a function, for landscapes no real potential has.
class FunctionForceField : public ForceField {
 public:
  using Function = std::function<double(const std::vector<double>&, std::vector<double>&)>;
  FunctionForceField(int n, Function f) : n_(n), f_(std::move(f)) {}
  double EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const override {
    CheckConfiguration(x, 3 * n_);
    g.assign(3 * n_, 0.0);
    return f_(x, g);
  }
  int GetN() const override { return n_; }
  int GetDOF() const override { return 3 * n_; }

 private:
  int n_;
  Function f_;
};

}  // namespace melliflux::test

#endif
