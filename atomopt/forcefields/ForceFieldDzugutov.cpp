/*
 * Adds up an oscillating, truncated pair potential whose eight parameters are shared by all pairs.
 * EnergyGrad visits each pair once and accumulates energy and gradient together, so a single atom
 * gives zero for both.
 */
#include "ForceFieldDzugutov.h"

#include <cmath>

#include "ParameterFile.h"

namespace melliflux {

ForceFieldDzugutov::ForceFieldDzugutov(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  const std::vector<double> values = file.ReadNumbers("rrrrrrrr");
  a = values[0];
  alpha = values[1];
  kF = values[2];
  b = values[3];
  sigma = values[4];
  m = values[5];
  rC = values[6];
  V0 = values[7];
  DOF = 3 * N;
}

double ForceFieldDzugutov::EnergyGrad(const std::vector<double>& x,
                                      std::vector<double>& g) const {
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  // The cut-off branch and the trigonometric terms keep this loop scalar;
  // it works on the configuration as given.
  double energy = 0.0;
  for (int i = 0; i < N - 1; ++i) {
    for (int j = i + 1; j < N; ++j) {
      const double dx = x[3 * i] - x[3 * j];
      const double dy = x[3 * i + 1] - x[3 * j + 1];
      const double dz = x[3 * i + 2] - x[3 * j + 2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Tested before the costly exponential, cosine and power. A pair exactly at rC still counts,
      // V0 included: with rC = 2, r = 2 contributes and r = 2.1 does not.
      if (r > rC) continue;
      const double ir = 1.0 / r;
      const double w = a * std::exp(alpha * r) * (ir * ir * ir);
      const double phase = 2.0 * kF * r;
      const double cosine = std::cos(phase);
      const double sine = std::sin(phase);
      const double repulsion = b * std::pow(sigma * ir, m);
      energy += w * cosine + repulsion + V0;
      // Product rule on w*cosine: w changes by the factor alpha - 3/r, the cosine by -2 kF sine.
      // The power term gives -m*repulsion/r, and the last ir divides dE/dr by r.
      const double gamma =
          (((alpha - 3.0 * ir) * cosine - 2.0 * kF * sine) * w - m * repulsion * ir) * ir;
      // Atom j gets the exact opposite of atom i, so a pair adds no net force.
      g[3 * i] += gamma * dx;
      g[3 * i + 1] += gamma * dy;
      g[3 * i + 2] += gamma * dz;
      g[3 * j] -= gamma * dx;
      g[3 * j + 1] -= gamma * dy;
      g[3 * j + 2] -= gamma * dz;
    }
  }
  return energy;
}

}  // namespace melliflux
