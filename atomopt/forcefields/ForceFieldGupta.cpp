/*
 * Evaluates the Gupta energy and gradient from per-pair parameters. The constructor reads them as
 * columns and packs derived constants into rows of lanes; EnergyGrad supplies DensitySum with the
 * pair terms and the gradient factor.
 */
#include "ForceFieldGupta.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

ForceFieldGupta::ForceFieldGupta(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  std::vector<std::vector<double>> columns;
  file.ReadColumns(kernels::PairCount(N), "rrrrr", columns);
  A = std::move(columns[0]);
  xi = std::move(columns[1]);
  d = std::move(columns[2]);
  p = std::move(columns[3]);
  q = std::move(columns[4]);
  DOF = 3 * N;
  pairs.Build(N, [this](int i, int j, double* c) {
    // Table index of the pair: with N = 4, atoms (1,2) counted from 0 give 4 - 1 + 0 = 3, the
    // fourth line.
    const std::size_t k = kernels::PairNumber(N, i, j);
    c[0] = A[k];
    c[1] = xi[k] * xi[k];
    c[2] = 1.0 / d[k];
    c[3] = p[k];
    c[4] = q[k];
  });
}

double ForceFieldGupta::EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  // Each unordered pair adds 2 R_ij; the pair factor is
  // gamma_ij = [-2 p R + q Q (1/rho_i + 1/rho_j)] / (r d).
  return kernels::DensitySum(
      x, N, pairs, 2.0,
      [](const Lanes& r2, const Lanes* c, Lanes& R, Lanes& Q, Lanes& W) {
        const Lanes r = kernels::SqrtLanes(r2);
        // Zero at r = d, where R is A and Q is xi^2.
        const Lanes s = r * c[2] - 1.0;
        R = c[0] * kernels::ExpLanes(-c[3] * s);
        Q = c[1] * kernels::ExpLanes(-2.0 * c[4] * s);
        // Kept for the gradient pass, which then needs no second square root.
        W = c[2] / r;
      },
      [](const Lanes* c, const Lanes& R, const Lanes& Q, const Lanes& W, const Lanes& rhoSum) {
        return (-2.0 * c[3] * R + c[4] * Q * rhoSum) * W;
      },
      g);
}

}  // namespace melliflux
