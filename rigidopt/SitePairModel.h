#ifndef MELLIFLUX_RIGIDOPT_SITEPAIRMODEL_H
#define MELLIFLUX_RIGIDOPT_SITEPAIRMODEL_H

#include <cmath>
#include <vector>

namespace melliflux {

// The force-field parameters of one site of a rigid molecule, as its line
// in a molecule file gives them ("charge epsilon sigma").
struct SiteParameters {
  double charge = 0.0;   // elementary charges
  double epsilon = 0.0;  // kJ/mol, depth of the site's Lennard-Jones well
  double sigma = 0.0;    // ångström, the site's Lennard-Jones diameter
};

// The energy of rigidopt's clusters, pair of sites by pair of sites: over
// all pairs of sites of different molecules (nothing inside a molecule, no
// cut-off), a 12-6 Lennard-Jones term with epsilon the geometric and sigma
// the arithmetic mean of the two sites' values, plus the Coulomb term
// kCoulomb qa qb / r; kJ/mol, ångström, elementary charges.
//
// Every evaluation of the model goes through Mix and Energy or EnergySlope:
// the vectorised energy and gradient of a cluster, the per-molecule
// energies of the moves and the tests. They are inline so that the pair
// loop still vectorises, and the energy is written once, so that the moves
// and the relaxation see the same pair energies.
//
// An object holds a cluster's sites, molecule after molecule, each with
// what it brings to its pairs (Factors) worked out once, in arrays that the
// pair loop runs over.
class SitePairModel {
 public:
  // The Coulomb constant, kJ/mol ångström per squared elementary charge:
  // 332.1 * 4.184 in double precision.
  static constexpr double kCoulomb = 1389.5064000000002;

  // What a site brings to the coefficients of its pairs.
  struct Site {
    double charge;       // elementary charges
    double rootEpsilon;  // square root of epsilon (kJ/mol)
    double halfSigma;    // half of sigma, ångström
  };
  // The coefficients of one pair of sites a, b.
  struct Pair {
    double sigma2;  // square of the arithmetic mean of the sigmas, ångström squared
    double eps4;    // 4 times the geometric mean of the epsilons, kJ/mol
    double kqq;     // kCoulomb qa qb, kJ/mol ångström
  };

  static Site Factors(const SiteParameters& p) {
    return {p.charge, std::sqrt(p.epsilon), 0.5 * p.sigma};
  }
  // The mixing rules. Each product starts with a's factors, so that a loop
  // over b for one a computes that part once.
  static Pair Mix(const Site& a, const Site& b) {
    const double sigma = a.halfSigma + b.halfSigma;
    return {sigma * sigma, 4.0 * a.rootEpsilon * b.rootEpsilon, kCoulomb * a.charge * b.charge};
  }
  // The energy of the pair at the squared distance r2 (ångström squared),
  // and in slope dE/dr divided by r (kJ/mol per ångström squared): times the
  // difference vector of the two sites it is the gradient with respect to
  // the first.
  static double EnergySlope(const Pair& c, double r2, double& slope) {
    const double ir2 = 1.0 / r2;
    const double ir = std::sqrt(ir2);
    const double s2 = c.sigma2 * ir2;
    const double s6 = s2 * s2 * s2;
    const double coulomb = c.kqq * ir;
    slope = -(c.eps4 * (12.0 * s6 * s6 - 6.0 * s6) + coulomb) * ir2;
    return c.eps4 * (s6 * s6 - s6) + coulomb;
  }
  // The energy alone: the same arithmetic, the slope left to the compiler
  // to drop.
  static double Energy(const Pair& c, double r2) {
    double unused;
    return EnergySlope(c, r2, unused);
  }

  // Appends the sites of one molecule.
  void AddMolecule(const std::vector<SiteParameters>& sites);
  int Molecules() const { return static_cast<int>(start_.size()) - 1; }
  int Sites() const { return start_.back(); }
  // The first site of molecule m; First(Molecules()) is the number of sites.
  int First(int m) const { return start_[static_cast<std::size_t>(m)]; }
  Site At(int i) const {
    const std::size_t k = static_cast<std::size_t>(i);
    return {charge_[k], rootEpsilon_[k], halfSigma_[k]};
  }
  // The factors of all sites, one array per factor.
  const double* Charges() const { return charge_.data(); }
  const double* RootEpsilons() const { return rootEpsilon_.data(); }
  const double* HalfSigmas() const { return halfSigma_.data(); }

 private:
  std::vector<double> charge_, rootEpsilon_, halfSigma_;
  std::vector<int> start_{0};
};

}  // namespace melliflux

#endif
