/*
 * Sums eps (u^p - p u) and its gradient over the pairs of atoms. The constructor reads the
 * exponent and one parameter line per pair, then copies each pair's values into the padded rows
 * the kernel walks. EnergyGrad gives the kernel a function of the squared distance that yields the
 * energy and dE/dr / r for a group of pairs at a time.
 */
#include "ForceFieldMorse.h"

#include <cmath>

#include "ForceFieldKernels.h"
#include "ParameterFile.h"

namespace melliflux {

ForceFieldMorse::ForceFieldMorse(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  power = file.ReadNumbers("r")[0];
  std::vector<std::vector<double>> columns;
  file.ReadColumns(kernels::PairCount(N), "rrr", columns);
  epsilon = std::move(columns[0]);
  beta = std::move(columns[1]);
  r0 = std::move(columns[2]);
  DOF = 3 * N;
  // The callback reads N and the three columns, so they must be filled before Build is called.
  pairs.Build(N, [this](int i, int j, double* c) {
    const std::size_t k = kernels::PairNumber(N, i, j);
    c[0] = epsilon[k];
    c[1] = beta[k];
    c[2] = r0[k];
  });
}

double ForceFieldMorse::EnergyGrad(const std::vector<double>& x, std::vector<double>& g) const {
  using kernels::Lanes;
  CheckConfiguration(x, DOF);
  g.assign(DOF, 0.0);
  const double p = power;
  double energy = 0.0;
  // u^p by products when p is a whole number (the classical p = 2), else
  // as e^(p t), the same number without a general power.
  const int wholeP = kernels::SmallWholeNumber(p);
  // Since du/dr = -beta u, dE/dr = p eps beta (u - u^p). At r = r0, u = 1, so h = 0 and e = eps (1
  // - p), which is -eps for p = 2.
  const auto terms = [p](const Lanes& c0, const Lanes& c1, const Lanes& r, const Lanes& u,
                         const Lanes& up, Lanes& e, Lanes& h) {
    e = c0 * (up - p * u);
    h = p * c0 * c1 * (u - up) / r;
  };
  if (wholeP >= 0) {
    kernels::PairSum<false>(
        x, N, pairs, 1.0,
        [=](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
          const Lanes r = kernels::SqrtLanes(r2);
          const Lanes u = kernels::ExpLanes(-c[1] * (r - c[2]));
          terms(c[0], c[1], r, u, kernels::PowLanes(u, static_cast<unsigned>(wholeP)), e, h);
          return kernels::LaneMask{};
        },
        energy, g);
  } else {
    kernels::PairSum<false>(
        x, N, pairs, 1.0,
        [=](const Lanes& r2, const Lanes* c, Lanes& e, Lanes& h) {
          const Lanes r = kernels::SqrtLanes(r2);
          const Lanes t = -c[1] * (r - c[2]);
          terms(c[0], c[1], r, kernels::ExpLanes(t), kernels::ExpLanes(p * t), e, h);
          return kernels::LaneMask{};
        },
        energy, g);
  }
  return energy;
}

}  // namespace melliflux
