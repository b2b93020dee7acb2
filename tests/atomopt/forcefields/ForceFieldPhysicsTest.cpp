// The analytic potentials against physics: hand-derivable dimers and small
// clusters, published Lennard-Jones minima, central differences, invariance
// under translation and rotation, and a plain pair-by-pair evaluation.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ForceFieldModels.h"
#include "ForceFieldTable.h"
#include "PotentialEnergySurface.h"
#include "TestSupport.h"

namespace melliflux::test {
namespace {

// One row of the shared potential fixture.
struct PotentialCase {
  std::string name;
  std::string type;
  std::string parameters;
  std::vector<double> x;
  double energy = 0.0;            // reference
  double tolerance = 1e-10;       // on the energy, absolute
  std::vector<double> gradient;   // expected gradient, when the row states one
  bool smooth = true;             // false on a cut-off or guard boundary
};

std::ostream& operator<<(std::ostream& out, const PotentialCase& c) { return out << c.name; }

PotentialCase Row(std::string name, std::string type, std::string parameters,
                  std::vector<double> x, double energy, double tolerance,
                  std::vector<double> gradient = {}, bool smooth = true) {
  PotentialCase c;
  c.name = std::move(name);
  c.type = std::move(type);
  c.parameters = std::move(parameters);
  c.x = std::move(x);
  c.energy = energy;
  c.tolerance = tolerance;
  c.gradient = std::move(gradient);
  c.smooth = smooth;
  return c;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double e : v) m = std::max(m, std::fabs(e));
  return m;
}

// Two atoms, the second at distance r from the first along a slanted axis.
std::vector<double> Dimer(double r) {
  const double u[3] = {2.0 / 7.0, 3.0 / 7.0, 6.0 / 7.0};  // unit vector
  return {0.0, 0.0, 0.0, r * u[0], r * u[1], r * u[2]};
}

// Along the x axis only, so that r is exact.
std::vector<double> DimerX(double r) { return {0.0, 0.0, 0.0, r, 0.0, 0.0}; }

PotentialCase FromModel(const std::string& name, const Model& model, std::vector<double> x) {
  const Plain plain = model.evaluate(x);
  return Row(name, model.type, model.text, x, plain.energy,
             1e-10 * std::max(1.0, plain.energyScale));
}

std::vector<PotentialCase> Cases() {
  const double ljMinimum = std::pow(2.0, 1.0 / 6.0);
  const std::vector<double> zero6(6, 0.0);
  std::vector<PotentialCase> cases;

  // Lennard-Jones and Coulomb-Lennard-Jones.
  {
    // At r = sigma the energy is zero and dE/dr = -24: gradient -24 (x1 - x2) / r on atom 1.
    std::vector<double> x = DimerX(1.0);
    cases.push_back(Row("LennardJonesAtSigma", "LennardJones", "2\n1 1\n1 1\n", x, 0.0, 1e-12,
                     {24.0, 0.0, 0.0, -24.0, 0.0, 0.0}));
  }
  cases.push_back(Row("LennardJonesAtMinimum", "LennardJones", "2\n1 1\n1 1\n", Dimer(ljMinimum),
                   -1.0, 1e-12, zero6));
  cases.push_back(Row("LennardJonesSigmaOneAndFour", "LennardJones", "2\n1 1\n4 1\n",
                   Dimer(2.0 * ljMinimum), -1.0, 1e-12, zero6));
  // A third atom with epsilon 0 sits too close to atom 1 and adds nothing.
  cases.push_back(Row("LennardJonesZeroEpsilonAtom", "LennardJones", "3\n1 1\n1 1\n1 0\n",
                   {0, 0, 0, ljMinimum, 0, 0, 0, 0.5, 0}, -1.0, 1e-12));
  cases.push_back(Row("LennardJonesSingleAtom", "LennardJones", "1\n1 1\n", {0.3, -0.2, 1.0}, 0.0,
                   0.0, {0.0, 0.0, 0.0}));
  cases.push_back(Row("CoulombLennardJonesOppositeCharges", "CoulombLennardJones",
                   "2\n1 1 0\n-1 1 0\n", Dimer(2.0), -0.5, 1e-12));
  // Atoms 1, 2 a Lennard-Jones pair at its minimum; atom 3 has epsilon 0 but
  // still attracts atom 1 through the charges: -1 - 1/2.
  cases.push_back(Row("CoulombLennardJonesZeroEpsilonCharged", "CoulombLennardJones",
                   "3\n1 1 1\n0 1 1\n-1 1 0\n", {0, 0, 0, ljMinimum, 0, 0, 0, 2, 0}, -1.5, 1e-12));
  cases.push_back(Row("CoulombLennardJonesSingleAtom", "CoulombLennardJones", "1\n1 1 1\n",
                   {1, 2, 3}, 0.0, 0.0, {0.0, 0.0, 0.0}));
  {
    Draw draw(101);
    cases.push_back(FromModel("LennardJonesRandom5",
                              LennardJonesModel(draw.Many(5, 0.8, 1.2), draw.Many(5, 0.5, 1.5)),
                              RandomCluster(5, 0.9, 1)));
    cases.push_back(FromModel(
        "CoulombLennardJonesRandom6",
        CoulombLennardJonesModel(draw.Many(6, -1, 1), draw.Many(6, 0.8, 1.2), draw.Many(6, 0.5, 1.5)),
        RandomCluster(6, 0.9, 2)));
  }

  // Generalized Morse.
  cases.push_back(Row("MorseAtR0", "Morse", "2\n2\n1 1 1\n", Dimer(1.0), -1.0, 1e-12, zero6));
  cases.push_back(Row("MorseAtOnePlusLn2", "Morse", "2\n2\n1 1 1\n", DimerX(1.0 + std::log(2.0)),
                   -0.75, 1e-12));
  cases.push_back(Row("MorsePowerThree", "Morse", "2\n3\n1 1 1.5\n", DimerX(1.5), -2.0, 1e-12, zero6));
  cases.push_back(Row("MorseSingleAtom", "Morse", "1\n2\n", {1, 1, 1}, 0.0, 0.0, {0.0, 0.0, 0.0}));
  {
    Draw draw(202);
    cases.push_back(FromModel(
        "MorseRandom7WholePower",
        MorseModel(7, 2.0, draw.Pairs(7, {{0.5, 1.5}, {1.0, 3.0}, {0.9, 1.2}})),
        RandomCluster(7, 0.8, 3)));
    cases.push_back(FromModel(
        "MorseRandom6RealPower",
        MorseModel(6, 2.37, draw.Pairs(6, {{0.5, 1.5}, {1.0, 3.0}, {0.9, 1.2}})),
        RandomCluster(6, 0.8, 4)));
  }

  // Coulomb-Born-Mayer and Coulomb-Morse-repulsion.
  cases.push_back(Row("BornMayerIonPair", "CoulombBornMayer", "2\n1\n-1\n0 1\n", Dimer(1.0),
                   -kCoulombEvAngstrom, 1e-12));
  cases.push_back(Row("BornMayerRepulsionOnly", "CoulombBornMayer", "2\n0\n0\n1 1\n", Dimer(1.0),
                   std::exp(-1.0), 1e-12));
  // The close pair (2,3) comes last, after the other pairs have added their terms.
  cases.push_back(Row("BornMayerCloseContact", "CoulombBornMayer",
                   "3\n1\n-1\n1\n1000 0.3\n1000 0.3\n1000 0.3\n",
                   {0, 0, 0, 2.5, 0, 0, 2.5, 0.3, 0}, 99999999.0, 0.0,
                   std::vector<double>(9, 0.0)));
  // Exactly 0.5 apart is an ordinary pair.
  cases.push_back(Row("BornMayerAtHalfAngstrom", "CoulombBornMayer", "2\n0\n0\n1 1\n", DimerX(0.5),
                   std::exp(-0.5), 1e-12, {}, false));
  cases.push_back(Row("BornMayerSingleAtom", "CoulombBornMayer", "1\n1\n", {0, 0, 0}, 0.0, 0.0,
                   {0.0, 0.0, 0.0}));
  cases.push_back(Row("MorseRepulsionAtRho", "CoulombMorseRepulsion", "2\n0\n0\n1 1 1 0\n",
                   Dimer(1.0), -1.0, 1e-12, zero6));
  cases.push_back(Row("MorseRepulsionIonPair", "CoulombMorseRepulsion", "2\n1\n-1\n0 1 1 0\n",
                   Dimer(2.0), -0.5, 1e-12));
  cases.push_back(Row("MorseRepulsionSingleAtom", "CoulombMorseRepulsion", "1\n-1\n", {0, 1, 0}, 0.0,
                   0.0, {0.0, 0.0, 0.0}));
  {
    Draw draw(303);
    std::vector<double> q = {1, -1, 1, -1, 1, -1, 1, -1};
    cases.push_back(FromModel("BornMayerRandom8",
                              CoulombBornMayerModel(q, draw.Pairs(8, {{500, 1500}, {0.25, 0.35}})),
                              RandomCluster(8, 2.0, 5)));
    cases.push_back(FromModel(
        "MorseRepulsionRandom5",
        CoulombMorseRepulsionModel(draw.Many(5, -1, 1),
                                   draw.Pairs(5, {{0.5, 1.5}, {1.0, 2.0}, {1.8, 2.2}, {0.5, 2.0}})),
        RandomCluster(5, 1.5, 6)));
  }

  // Gupta and Sutton-Chen.
  cases.push_back(Row("GuptaDimerAtD", "Gupta", "2\n0.1 1.2 2.5 10 3\n", Dimer(2.5), -2.2, 1e-12));
  cases.push_back(Row("GuptaSingleAtom", "Gupta", "1\n", {0, 0, 0}, 0.0, 0.0, {0.0, 0.0, 0.0}));
  cases.push_back(Row("SuttonChenDimerAtA", "SuttonChen", "2\n12 6\n1 1.3 1\n", Dimer(1.3), -1.0,
                   1e-12));
  cases.push_back(Row("SuttonChenDimerAtARealExponents", "SuttonChen", "2\n9.5 5\n1 1.3 1\n",
                   Dimer(1.3), -1.0, 1e-12));
  cases.push_back(Row("SuttonChenSingleAtom", "SuttonChen", "1\n12 6\n", {0, 0, 0}, 0.0, 0.0,
                   {0.0, 0.0, 0.0}));
  // c = 0: no density anywhere, a pure repulsion with the band force zero
  // (not 0 / 0). dE/dr = -p epsilon / r at r = a.
  cases.push_back(Row("SuttonChenWithoutDensity", "SuttonChen", "2\n12 6\n1 1.3 0\n", DimerX(1.3),
                   1.0, 1e-12, {12.0 / 1.3, 0.0, 0.0, -12.0 / 1.3, 0.0, 0.0}));
  // Exponents below -2: (a/r)^p grows with r. The dimer energy
  // epsilon x^3 - 2 c x^2 (x = r/a, p = -3, q = -4) has its minimum
  // -32 c^3 / (27 epsilon^2) at x = 4c / (3 epsilon): -4 at r = 2a for c = 1.5.
  cases.push_back(Row("SuttonChenNegativeExponentsAtMinimum", "SuttonChen",
                   "2\n-3 -4\n1 1 1.5\n", Dimer(2.0), -4.0, 1e-12, zero6));
  {
    Draw draw(404);
    cases.push_back(FromModel(
        "GuptaRandom6",
        GuptaModel(6, draw.Pairs(6, {{0.1, 0.3}, {1.0, 2.0}, {2.7, 3.0}, {9, 11}, {3, 4.5}})),
        RandomCluster(6, 2.4, 7)));
    cases.push_back(FromModel(
        "SuttonChenRandom7",
        SuttonChenModel(7, 12, 6, draw.Pairs(7, {{0.5, 1.5}, {0.9, 1.1}, {5, 30}})),
        RandomCluster(7, 0.8, 8)));
    cases.push_back(FromModel(
        "SuttonChenRandom5RealExponents",
        SuttonChenModel(5, 9, 6.5, draw.Pairs(5, {{0.5, 1.5}, {0.9, 1.1}, {5, 30}})),
        RandomCluster(5, 0.8, 9)));
    cases.push_back(FromModel(
        "SuttonChenRandom6NegativeExponents",
        SuttonChenModel(6, -3, -4.5, draw.Pairs(6, {{0.5, 1.5}, {0.9, 1.1}, {1, 2}})),
        RandomCluster(6, 0.8, 13)));
  }

  // Girifalco and Dzugutov.
  cases.push_back(Row("GirifalcoUnitMolecules", "Girifalco", "2\n1 12 90 0.5\n", Dimer(2.0),
                   0.1045537591, 1e-10));
  cases.push_back(Row("GirifalcoSingleMolecule", "Girifalco", "1\n60 20 35000 3.55\n", {0, 0, 0},
                   0.0, 0.0, {0.0, 0.0, 0.0}));
  // Touching shells (s = 1), and an overlapping pair that comes last, after
  // the other pairs have added their terms: the guard's energy, no gradient.
  cases.push_back(Row("GirifalcoTouching", "Girifalco", "2\n1 12 90 0.5\n", DimerX(1.0),
                   99999999.0, 0.0, zero6, false));
  cases.push_back(Row("GirifalcoOverlapping", "Girifalco", "3\n1 12 90 0.5\n",
                   {0, 0, 0, 2.5, 0, 0, 2.5, 0.75, 0}, 99999999.0, 0.0,
                   std::vector<double>(9, 0.0), false));
  const std::string dzugutov = "2\n1 0 0 1 1 12 2 -0.5\n";
  cases.push_back(Row("DzugutovAtOne", "Dzugutov", dzugutov, DimerX(1.0), 1.5, 1e-12));
  // At the cut-off the pair is still inside ...
  cases.push_back(Row("DzugutovAtCutOff", "Dzugutov", dzugutov, DimerX(2.0),
                   1.0 / 8.0 + 1.0 / 4096.0 - 0.5, 1e-12, {}, false));
  // ... and just beyond it contributes nothing.
  cases.push_back(Row("DzugutovBeyondCutOff", "Dzugutov", dzugutov, DimerX(2.0 + 1e-9), 0.0, 0.0,
                   zero6, false));
  cases.push_back(Row("DzugutovSingleAtom", "Dzugutov", "1\n1 0 0 1 1 12 2 -0.5\n", {0, 0, 0}, 0.0,
                   0.0, {0.0, 0.0, 0.0}));
  cases.push_back(FromModel("GirifalcoRandom8", GirifalcoModel(8, 60, 19.97, 34809.0, 3.55),
                            RandomCluster(8, 9.0, 10)));
  cases.push_back(FromModel("DzugutovRandom6AllInside",
                            DzugutovModel(6, {1.0, -0.3, 2.0, 1.0, 1.0, 12, 100.0, 0.1}),
                            RandomCluster(6, 0.9, 11)));
  cases.push_back(FromModel("DzugutovRandom8PartlyBeyond",
                            DzugutovModel(8, {1.0, -0.3, 2.0, 1.0, 1.0, 12, 1.6, 0.1}),
                            RandomCluster(8, 0.9, 12)));
  return cases;
}

class PotentialTest : public ::testing::TestWithParam<PotentialCase> {
 protected:
  void SetUp() override {
    const PotentialCase& c = GetParam();
    path_ = dir_.Write("parameters.txt", c.parameters);
    ff_ = MakeForceField(c.type, path_);
    ASSERT_NE(ff_, nullptr) << c.type;
    ASSERT_EQ(ff_->GetDOF(), static_cast<int>(c.x.size()));
    gradient_.assign(1, 123.0);  // stale content must not survive
    energy_ = ff_->EnergyGrad(c.x, gradient_);
    ASSERT_EQ(gradient_.size(), c.x.size());
  }

  double GradientTolerance() const { return 1e-6 * std::max(1.0, MaxAbs(gradient_)); }

  TempDir dir_;
  std::string path_;
  std::shared_ptr<ForceField> ff_;
  std::vector<double> gradient_;
  double energy_ = 0.0;
};

TEST_P(PotentialTest, EnergyAndStatedGradientMatchReference) {
  const PotentialCase& c = GetParam();
  EXPECT_NEAR(energy_, c.energy, c.tolerance);
  EXPECT_EQ(ff_->GetN() * 3, ff_->GetDOF());
  for (std::size_t k = 0; k < c.gradient.size(); ++k) {
    EXPECT_NEAR(gradient_[k], c.gradient[k], 1e-9) << "coordinate " << k;
  }
}

TEST_P(PotentialTest, EnergyEqualsEnergyGradEnergy) {
  EXPECT_EQ(ff_->Energy(GetParam().x), energy_);
}

// The checks that move atoms by small or rounded amounts run on the rows
// away from a discontinuity (a guard or cut-off boundary) only.
class SmoothPotentialTest : public PotentialTest {};

TEST_P(SmoothPotentialTest, GradientMatchesCentralDifferences) {
  const PotentialCase& c = GetParam();
  const double h = 1e-6;
  std::vector<double> x = c.x;
  for (std::size_t k = 0; k < x.size(); ++k) {
    x[k] = c.x[k] + h;
    const double up = ff_->Energy(x);
    x[k] = c.x[k] - h;
    const double down = ff_->Energy(x);
    x[k] = c.x[k];
    EXPECT_NEAR((up - down) / (2 * h), gradient_[k], GradientTolerance()) << "coordinate " << k;
  }
}

TEST_P(PotentialTest, NetForceIsZero) {
  double sum[3] = {0, 0, 0}, scale = 0.0;
  for (std::size_t k = 0; k < gradient_.size(); ++k) {
    sum[k % 3] += gradient_[k];
    scale += std::fabs(gradient_[k]);
  }
  for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-10 * std::max(1.0, scale));
}

TEST_P(PotentialTest, TranslationLeavesEnergyAndGradient) {
  const PotentialCase& c = GetParam();
  // Binary fractions, so that the rows on a discontinuity keep their
  // distances exactly.
  const double shift[3] = {0.5, -1.25, 2.0};
  std::vector<double> x = c.x;
  for (std::size_t k = 0; k < x.size(); ++k) x[k] += shift[k % 3];
  std::vector<double> g;
  EXPECT_NEAR(ff_->EnergyGrad(x, g), energy_, 1e-10 * std::max(1.0, std::fabs(energy_)));
  for (std::size_t k = 0; k < g.size(); ++k) {
    EXPECT_NEAR(g[k], gradient_[k], 1e-9 * std::max(1.0, MaxAbs(gradient_)));
  }
}

TEST_P(SmoothPotentialTest, RotationLeavesEnergyAndTurnsGradient) {
  const PotentialCase& c = GetParam();
  // Rotation by 0.7 rad about (1, 2, 3)/sqrt(14), by Rodrigues' formula.
  const double n[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const double cs = std::cos(0.7), sn = std::sin(0.7);
  double R[3][3];
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      R[a][b] = (a == b ? cs : 0.0) + (1 - cs) * n[a] * n[b];
    }
  }
  R[0][1] -= sn * n[2];
  R[0][2] += sn * n[1];
  R[1][0] += sn * n[2];
  R[1][2] -= sn * n[0];
  R[2][0] -= sn * n[1];
  R[2][1] += sn * n[0];
  auto rotate = [&](const std::vector<double>& v) {
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); i += 3) {
      for (int a = 0; a < 3; ++a) {
        out[i + a] = R[a][0] * v[i] + R[a][1] * v[i + 1] + R[a][2] * v[i + 2];
      }
    }
    return out;
  };
  std::vector<double> g;
  const double rotated = ff_->EnergyGrad(rotate(c.x), g);
  EXPECT_NEAR(rotated, energy_, 1e-10 * std::max(1.0, std::fabs(energy_)));
  const std::vector<double> turned = rotate(gradient_);
  for (std::size_t k = 0; k < g.size(); ++k) {
    EXPECT_NEAR(g[k], turned[k], 1e-8 * std::max(1.0, MaxAbs(gradient_)));
  }
}

std::vector<PotentialCase> SmoothCases() {
  std::vector<PotentialCase> smooth;
  for (const PotentialCase& c : Cases()) {
    if (c.smooth) smooth.push_back(c);
  }
  return smooth;
}

std::string CaseName(const ::testing::TestParamInfo<PotentialCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Potentials, PotentialTest, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Potentials, SmoothPotentialTest, ::testing::ValuesIn(SmoothCases()),
                         CaseName);

// Every analytic entry of the force-field table has rows in the fixture;
// the two that compute outside the process have tests of their own
// (ForceFieldExternalProgramTest, ForceFieldSocketTest).
TEST(PotentialTable, EveryAnalyticForceFieldHasCases) {
  std::set<std::string> covered;
  for (const PotentialCase& c : Cases()) covered.insert(c.type);
  for (const ForceFieldEntry& e : kForceFieldTable) {
    if (std::string(e.name) == "ExternalProgram" || std::string(e.name) == "Socket") continue;
    EXPECT_EQ(covered.count(e.name), 1u) << e.name << " has no test case";
  }
}

// ---------------------------------------------------------------------------
// Against the plain evaluation on random clusters, from 2 atoms up to sizes
// whose scratch no longer fits the kernels' stack buffers.

std::vector<Model> RandomModels(int n, unsigned seed) {
  Draw draw(seed);
  std::vector<double> charges;
  for (int i = 0; i < n; ++i) charges.push_back(i % 2 ? -1.0 : 1.0);
  return {
      LennardJonesModel(draw.Many(n, 0.8, 1.2), draw.Many(n, 0.5, 1.5)),
      CoulombLennardJonesModel(draw.Many(n, -1, 1), draw.Many(n, 0.8, 1.2), draw.Many(n, 0.5, 1.5)),
      MorseModel(n, 2.0, draw.Pairs(n, {{0.5, 1.5}, {1.0, 3.0}, {0.9, 1.2}})),
      MorseModel(n, 1.7, draw.Pairs(n, {{0.5, 1.5}, {1.0, 3.0}, {0.9, 1.2}})),
      CoulombBornMayerModel(charges, draw.Pairs(n, {{500, 1500}, {0.25, 0.35}})),
      CoulombMorseRepulsionModel(draw.Many(n, -1, 1),
                                 draw.Pairs(n, {{0.5, 1.5}, {1.0, 2.0}, {1.8, 2.2}, {0.5, 2.0}})),
      GuptaModel(n, draw.Pairs(n, {{0.1, 0.3}, {1.0, 2.0}, {2.7, 3.0}, {9, 11}, {3, 4.5}})),
      SuttonChenModel(n, 12, 6, draw.Pairs(n, {{0.5, 1.5}, {0.9, 1.1}, {5, 30}})),
      SuttonChenModel(n, 9, 6, draw.Pairs(n, {{0.5, 1.5}, {0.9, 1.1}, {5, 30}})),
      SuttonChenModel(n, 9, 6.5, draw.Pairs(n, {{0.5, 1.5}, {0.9, 1.1}, {5, 30}})),
      GirifalcoModel(n, 60, 19.97, 34809.0, 3.55),
      DzugutovModel(n, {1.0, -0.3, 2.0, 1.0, 1.0, 12, 1.6, 0.1}),
  };
}

// The closest-approach distance that suits each model's length scale.
double Spacing(const std::string& type) {
  if (type == "CoulombBornMayer") return 2.0;
  if (type == "CoulombMorseRepulsion") return 1.5;
  if (type == "Gupta") return 2.4;
  if (type == "Girifalco") return 9.0;
  return 0.85;
}

TEST(PlainEvaluation, KernelsMatchPairByPairSums) {
  TempDir dir;
  for (int n : {2, 3, 5, 13, 38, 90, 260}) {
    const unsigned seed = 1000u + static_cast<unsigned>(n);
    for (const Model& model : RandomModels(n, seed)) {
      SCOPED_TRACE(model.type + " N=" + std::to_string(n) + " seed=" + std::to_string(seed));
      const std::shared_ptr<ForceField> ff =
          MakeForceField(model.type, dir.Write(model.type + ".txt", model.text));
      const std::vector<double> x = RandomCluster(n, Spacing(model.type), seed);
      std::vector<double> g;
      const double energy = ff->EnergyGrad(x, g);
      const Plain plain = model.evaluate(x);
      EXPECT_NEAR(energy, plain.energy, 1e-12 * plain.energyScale);
      ASSERT_EQ(g.size(), plain.gradient.size());
      for (std::size_t k = 0; k < g.size(); ++k) {
        ASSERT_NEAR(g[k], plain.gradient[k], 1e-12 * plain.gradientScale[k] + 1e-300)
            << "coordinate " << k;
      }
    }
  }
}

// An exponent of 1 makes every pair's u^p - p u vanish exactly.
TEST(MorsePotential, PowerOneGivesExactZero) {
  TempDir dir;
  Draw draw(7);
  const Model model = MorseModel(9, 1.0, draw.Pairs(9, {{0.5, 1.5}, {1.0, 3.0}, {0.9, 1.2}}));
  const auto ff = MakeForceField("Morse", dir.Write("morse.txt", model.text));
  std::vector<double> g;
  EXPECT_EQ(ff->EnergyGrad(RandomCluster(9, 0.8, 3), g), 0.0);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

// The energy of two molecules decays to zero with their distance, and the
// gradient follows the energy at every s > 1, close to contact included.
TEST(GirifalcoPotential, DecaysWithDistanceAndStaysDifferentiable) {
  TempDir dir;
  const auto ff = MakeForceField("Girifalco", dir.Write("c60.txt", "2\n1 12 90 0.5\n"));
  double previous = 0.0;
  for (double r : {3.0, 6.0, 12.0, 24.0, 48.0}) {
    const double e = std::fabs(ff->Energy(Dimer(r)));
    if (r > 3.0) {
      EXPECT_LT(e, previous);
    }
    previous = e;
  }
  EXPECT_LT(previous, 1e-9);
  for (double r : {1.05, 1.2, 1.5, 2.5, 5.0}) {
    std::vector<double> g;
    ff->EnergyGrad(DimerX(r), g);
    const double h = 1e-7 * r;
    const double fd = (ff->Energy(DimerX(r + h)) - ff->Energy(DimerX(r - h))) / (2 * h);
    // Atom 2 moves away along +x: dE/dr is its x gradient.
    EXPECT_NEAR(g[3], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "r = " << r;
  }
}

// Exponents below about -2 once made the unused lanes of the kernels' last
// block take the logarithm of zero and overflow, and every energy of two or
// more atoms came out NaN. Every row length against the plain sums.
TEST(SuttonChenPotential, NegativeExponentsGiveFiniteEnergiesOfEverySize) {
  TempDir dir;
  for (const auto& [p, q] : std::vector<std::pair<double, double>>{{-2.5, -3}, {-6, -8.5}, {-12, -2}}) {
    for (int n = 2; n <= 11; ++n) {
      SCOPED_TRACE("p=" + std::to_string(p) + " q=" + std::to_string(q) + " N=" + std::to_string(n));
      Draw draw(600u + static_cast<unsigned>(n));
      const Model model = SuttonChenModel(n, p, q, draw.Pairs(n, {{0.5, 1.5}, {0.9, 1.1}, {1, 2}}));
      const auto ff = MakeForceField("SuttonChen", dir.Write("sc.txt", model.text));
      const std::vector<double> x = RandomCluster(n, 0.85, 40u + static_cast<unsigned>(n));
      std::vector<double> g;
      const double energy = ff->EnergyGrad(x, g);
      const Plain plain = model.evaluate(x);
      ASSERT_TRUE(std::isfinite(energy));
      EXPECT_NEAR(energy, plain.energy, 1e-12 * plain.energyScale);
      for (std::size_t k = 0; k < g.size(); ++k) {
        ASSERT_TRUE(std::isfinite(g[k])) << "coordinate " << k;
        EXPECT_NEAR(g[k], plain.gradient[k], 1e-12 * plain.gradientScale[k] + 1e-300);
      }
    }
  }
}

// Any pair at s <= 1, near or far down the pair order, gives the guard's
// energy and a zero gradient; just outside contact the formula applies and
// its repulsion is huge and positive.
TEST(GirifalcoPotential, TouchingOrOverlappingShellsAreGuarded) {
  TempDir dir;
  const auto ff = MakeForceField("Girifalco", dir.Write("c60.txt", "7\n60 19.97 34809 3.55\n"));
  // Seven molecules well apart on a line (10.05 A is about the dimer's
  // equilibrium distance); then one pair brought to r = s * 7.1.
  for (int pair : {0, 5, 20}) {
    for (double s : {0.0, 0.3, 0.999, 1.0}) {
      std::vector<double> x;
      for (int i = 0; i < 7; ++i) x.insert(x.end(), {10.05 * i, 0.0, 0.0});
      int i = 0, j = 1;
      for (int k = 0; k < pair; ++k) {
        if (++j == 7) j = ++i + 1;
      }
      x[3 * j] = x[3 * i];
      x[3 * j + 1] = s * 7.1;
      std::vector<double> g(21, 5.0);
      EXPECT_EQ(ff->EnergyGrad(x, g), 99999999.0) << "pair " << i << "," << j << " s = " << s;
      EXPECT_EQ(g, std::vector<double>(21, 0.0));
    }
  }
  const auto dimer = MakeForceField("Girifalco", dir.Write("c60x2.txt", "2\n60 19.97 34809 3.55\n"));
  for (double gap : {1e-3, 1e-6, 1e-12}) {
    std::vector<double> g;
    const double e = dimer->EnergyGrad(DimerX(7.1 * (1.0 + gap)), g);
    EXPECT_TRUE(std::isfinite(e) && e > 1.0) << e;
    EXPECT_TRUE(std::isfinite(g[0]) && g[0] > 0.0) << g[0];  // pushes the molecules apart
  }
}

// A close pair anywhere, even the very last one, discards everything the
// other pairs added.
TEST(BornMayerPotential, CloseContactResetsWholeGradient) {
  TempDir dir;
  Draw draw(11);
  std::vector<double> q = {1, -1, 1, -1, 1, -1};
  const Model model = CoulombBornMayerModel(q, draw.Pairs(6, {{500, 1500}, {0.25, 0.35}}));
  const auto ff = MakeForceField("CoulombBornMayer", dir.Write("bm.txt", model.text));
  std::vector<double> x = RandomCluster(6, 2.0, 5);
  x[15] = x[12] + 0.499;  // atoms 5 and 6
  x[16] = x[13];
  x[17] = x[14];
  std::vector<double> g(18, 7.0);
  EXPECT_EQ(ff->EnergyGrad(x, g), 99999999.0);
  EXPECT_EQ(g, std::vector<double>(18, 0.0));
  x[15] = x[12] + 0.5;
  EXPECT_NEAR(ff->EnergyGrad(x, g), model.evaluate(x).energy, 1e-9);
}

// ---------------------------------------------------------------------------
// Published global minima of Lennard-Jones clusters, reached by relaxing the
// known structures with the L-BFGS relaxation that the search uses.

double Relax(const ForceField& ff, std::vector<double> x) {
  double energy = 0.0;
  return PotentialEnergySurface::LocalOptimization(x, ff, energy);
}

TEST(LennardJonesMinima, PentagonalBipyramidIsLJ7) {
  TempDir dir;
  std::string text = "7\n";
  for (int i = 0; i < 7; ++i) text += "1 1\n";
  const auto ff = MakeForceField("LennardJones", dir.Write("lj7.txt", text));
  const double pi = std::acos(-1.0);
  // Edge of the pentagon. Not 1.12: from there liblbfgs with its default
  // settings stops early on a rounding-error status, 0.02 above the minimum.
  const double a = 1.10;
  const double radius = a / (2 * std::sin(pi / 5));
  const double h = std::sqrt(a * a - radius * radius);
  std::vector<double> x;
  for (int k = 0; k < 5; ++k) {
    x.insert(x.end(), {radius * std::cos(2 * pi * k / 5), radius * std::sin(2 * pi * k / 5), 0.0});
  }
  x.insert(x.end(), {0, 0, h, 0, 0, -h});
  EXPECT_NEAR(Relax(*ff, x), -16.505384, 1e-6);
}

TEST(LennardJonesMinima, IcosahedronIsLJ13) {
  TempDir dir;
  std::string text = "13\n";
  for (int i = 0; i < 13; ++i) text += "1 1\n";
  const auto ff = MakeForceField("LennardJones", dir.Write("lj13.txt", text));
  const double phi = (1 + std::sqrt(5.0)) / 2;
  const double scale = 1.1 / std::sqrt(1 + phi * phi);  // centre-vertex distance 1.1
  std::vector<double> x = {0, 0, 0};
  for (double s1 : {-1.0, 1.0}) {
    for (double s2 : {-1.0, 1.0}) {
      x.insert(x.end(), {0, s1 * scale, s2 * phi * scale});
      x.insert(x.end(), {s1 * scale, s2 * phi * scale, 0});
      x.insert(x.end(), {s2 * phi * scale, 0, s1 * scale});
    }
  }
  EXPECT_NEAR(Relax(*ff, x), -44.326801, 1e-6);
}

// ---------------------------------------------------------------------------
// One shared force field, many threads: every call gives the serial result,
// bit for bit.

TEST(Concurrency, ParallelCallsGiveSerialResults) {
  TempDir dir;
  struct Job {
    std::shared_ptr<ForceField> ff;
    std::vector<std::vector<double>> configurations;
    std::vector<double> energies;
    std::vector<std::vector<double>> gradients;
  };
  std::vector<Job> jobs;
  int index = 0;
  for (int n : {7, 38}) {
    for (const Model& model : RandomModels(n, 77u + static_cast<unsigned>(n))) {
      Job job;
      job.ff = MakeForceField(model.type,
                              dir.Write("ff" + std::to_string(index++) + ".txt", model.text));
      for (unsigned s = 0; s < 4; ++s) {
        job.configurations.push_back(RandomCluster(n, Spacing(model.type), 500u + s));
        std::vector<double> g;
        job.energies.push_back(job.ff->EnergyGrad(job.configurations.back(), g));
        job.gradients.push_back(g);
      }
      jobs.push_back(job);
    }
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&jobs, &mismatches, t] {
      std::vector<double> g;
      for (int repeat = 0; repeat < 20; ++repeat) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
          const Job& job = jobs[(j + t) % jobs.size()];
          for (std::size_t c = 0; c < job.configurations.size(); ++c) {
            const double e = job.ff->EnergyGrad(job.configurations[c], g);
            if (e != job.energies[c] || g != job.gradients[c]) ++mismatches;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace melliflux::test
