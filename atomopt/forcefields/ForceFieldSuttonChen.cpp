/*
 * Evaluates an energy made of pair repulsions minus the square root of a density at each atom,
 * with its gradient. The constructor reads two global exponents and one line per pair into padded
 * rows. EnergyGrad passes DensitySum two functions: one gives the repulsion, density term and
 * 1/r^2 of a pair, the other combines them with the densities of both atoms into the gradient
 * factor.
 */
#include "ForceFieldSuttonChen.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

ForceFieldSuttonChen::ForceFieldSuttonChen(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  const std::vector<double> exponents = file.ReadNumbers("rr");
  p = exponents[0];
  q = exponents[1];
  std::vector<std::vector<double>> columns;
  file.ReadColumns(kernels::PairCount(N), "rrr", columns);
  epsilon = std::move(columns[0]);
  a = std::move(columns[1]);
  c = std::move(columns[2]);
  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* out) {
    const std::size_t k = kernels::PairNumber(N, i, j);
    out[0] = epsilon[k];
    out[1] = a[k];
    // Squared once here, because the density term needs only c^2.
    out[2] = c[k] * c[k];
  });
}

double ForceFieldSuttonChen::EnergyGrad(const std::vector<double>& x,
                                        std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  const double halfP = 0.5 * p;
  const double halfQ = 0.5 * q;
  const double power = p;
  // Each unordered pair adds R_ij once; the pair factor is
  // gamma_ij = [q/2 Q (1/rho_i + 1/rho_j) - p R] / r^2.
  const auto gamma = [=](const Lanes*, const Lanes& R, const Lanes& Q, const Lanes& W,
                         const Lanes& rhoSum) { return (halfQ * Q * rhoSum - power * R) * W; };
  // The powers (a/r)^p and (a/r)^q: by products when p and q are whole
  // numbers (12-6, 9-6, 10-8 ...), else through one logarithm.
  const int wholeP = kernels::SmallWholeNumber(p);
  const int wholeQ = kernels::SmallWholeNumber(q);
  // Both exponents must be whole for this branch; if one is not, both powers go through the
  // logarithm below.
  if (wholeP >= 0 && wholeQ >= 0) {
    return kernels::DensitySum(
        x, N, pairs, 1.0,
        [=](const Lanes& r2, const Lanes* cc, Lanes& R, Lanes& Q, Lanes& W) {
          W = 1.0 / r2;
          const Lanes ratio = cc[1] * kernels::SqrtLanes(W);
          R = cc[0] * kernels::PowLanes(ratio, static_cast<unsigned>(wholeP));
          Q = cc[2] * kernels::PowLanes(ratio, static_cast<unsigned>(wholeQ));
        },
        gamma, g);
  }
  return kernels::DensitySum(
      x, N, pairs, 1.0,
      [=](const Lanes& r2, const Lanes* cc, Lanes& R, Lanes& Q, Lanes& W) {
        W = 1.0 / r2;
        // The logarithm of (a/r)^2 avoids a square root, and the halved exponents make up for it.
        // For a/r = 2 and p = 12, 6 ln 4 = 8.318 and its exponential is 4096 = 2^12.
        const Lanes lnRatio2 = kernels::LogLanes(cc[1] * cc[1] * W);
        R = cc[0] * kernels::ExpLanes(halfP * lnRatio2);
        Q = cc[2] * kernels::ExpLanes(halfQ * lnRatio2);
      },
      gamma, g);
}

}  // namespace melliflux
