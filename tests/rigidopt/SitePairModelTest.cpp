// The pair energy of rigidopt's model against the textbook formula, its
// slope against central differences, and the site table of a cluster.
#include "SitePairModel.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

using Model = SitePairModel;

// 4 eps ((sigma / r)^12 - (sigma / r)^6) + k qa qb / r with the mixing rules
// written out: epsilon the geometric, sigma the arithmetic mean.
double Textbook(const SiteParameters& a, const SiteParameters& b, double r) {
  const double eps = std::sqrt(a.epsilon * b.epsilon);
  const double sigma = (a.sigma + b.sigma) / 2;
  return 4 * eps * (std::pow(sigma / r, 12) - std::pow(sigma / r, 6)) +
         332.1 * 4.184 * a.charge * b.charge / r;
}

double PairEnergy(const SiteParameters& a, const SiteParameters& b, double r) {
  return Model::Energy(Model::Mix(Model::Factors(a), Model::Factors(b)), r * r);
}

struct Row {
  const char* what;
  SiteParameters a, b;
  double r;         // ångström
  double expected;  // kJ/mol, worked out by hand where not NAN
};

const double kMinimum = std::pow(2.0, 1.0 / 6.0);  // r / sigma at the bottom of the well

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Hand-worked: the Lennard-Jones term is 0 at r = sigma and -epsilon at
      // the bottom of its well; unit charges 2 Å apart have -k / 2.
      {"like sites at sigma", {0, 0.5, 3.0}, {0, 0.5, 3.0}, 3.0, 0.0},
      {"like sites at the well's bottom", {0, 0.5, 3.0}, {0, 0.5, 3.0}, 3.0 * kMinimum, -0.5},
      {"unlike sites at their well's bottom", {0, 0.2, 2.0}, {0, 0.8, 4.0}, 3.0 * kMinimum, -0.4},
      {"opposite unit charges", {1, 0, 0}, {-1, 0, 0}, 2.0, -1389.5064000000002 / 2},
      {"like charges", {0.52, 0, 0}, {0.52, 0, 0}, 1.5, 1389.5064000000002 * 0.52 * 0.52 / 1.5},
      // Distinct values on both sides and both terms at once.
      {"sodium and chloride", {1.0, 0.0116, 3.330}, {-1.0, 0.4937, 4.417}, 2.7, NAN},
      {"TIP4P oxygen and hydrogen", {0.0, 0.64852, 3.15365}, {0.52, 0, 0}, 1.8, NAN},
      {"TIP4P oxygen and oxygen", {0.0, 0.64852, 3.15365}, {0.0, 0.64852, 3.15365}, 2.9, NAN},
      {"carbon dioxide's sites", {-0.3256, 0.6694, 3.033}, {0.6512, 0.2339, 2.757}, 3.4, NAN},
      {"far apart", {0.45, 0.4393, 3.75}, {-0.45, 0.8786, 2.96}, 40.0, NAN},
      {"close, the repulsive wall", {0.45, 0.4393, 3.75}, {-0.45, 0.8786, 2.96}, 1.1, NAN},
  };
  return rows;
}

TEST(SitePairModel, EnergyIsTheTextbookFormulaWithItsMixingRules) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const double expected = std::isnan(row.expected) ? Textbook(row.a, row.b, row.r) : row.expected;
    EXPECT_NEAR(PairEnergy(row.a, row.b, row.r), expected,
                1e-12 * std::max(1.0, std::fabs(expected)));
    // Either site may come first.
    EXPECT_NEAR(PairEnergy(row.b, row.a, row.r), expected,
                1e-12 * std::max(1.0, std::fabs(expected)));
  }
}

// The energy with the slope is the energy alone to the bit (the moves and
// the relaxation see one model), and the slope times r is dE/dr.
TEST(SitePairModel, SlopeIsTheDerivativeOfTheEnergy) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const Model::Pair pair = Model::Mix(Model::Factors(row.a), Model::Factors(row.b));
    double slope = 0.0;
    const double e = Model::EnergySlope(pair, row.r * row.r, slope);
    EXPECT_EQ(e, Model::Energy(pair, row.r * row.r));
    const double h = 1e-6 * row.r;
    const double numeric =
        (PairEnergy(row.a, row.b, row.r + h) - PairEnergy(row.a, row.b, row.r - h)) / (2 * h);
    EXPECT_NEAR(slope * row.r, numeric, 1e-6 * std::max(1.0, std::fabs(numeric)));
  }
}

// Sites on top of each other give no finite energy (a relaxation then
// fails instead of going on with a number).
TEST(SitePairModel, SitesOnTopOfEachOtherHaveNoFiniteEnergy) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const Model::Pair pair = Model::Mix(Model::Factors(row.a), Model::Factors(row.b));
    EXPECT_FALSE(std::isfinite(Model::Energy(pair, 0.0)));
  }
}

TEST(SitePairModel, SitesAreListedMoleculeAfterMoleculeWithTheirFactors) {
  Model model;
  EXPECT_EQ(model.Molecules(), 0);
  EXPECT_EQ(model.Sites(), 0);
  const std::vector<SiteParameters> water = {
      {0.0, 0.64852, 3.15365}, {0.52, 0, 0}, {0.52, 0, 0}, {-1.04, 0, 0}};
  const std::vector<SiteParameters> ion = {{1.0, 0.0116, 3.330}};
  model.AddMolecule(water);
  model.AddMolecule(ion);
  model.AddMolecule(water);
  ASSERT_EQ(model.Molecules(), 3);
  EXPECT_EQ(model.Sites(), 9);
  EXPECT_EQ(model.First(0), 0);
  EXPECT_EQ(model.First(1), 4);
  EXPECT_EQ(model.First(2), 5);
  EXPECT_EQ(model.First(3), 9);
  const std::vector<SiteParameters> all = {water[0], water[1], water[2], water[3], ion[0],
                                           water[0], water[1], water[2], water[3]};
  for (int i = 0; i < model.Sites(); ++i) {
    SCOPED_TRACE(i);
    const Model::Site s = model.At(i);
    EXPECT_EQ(s.charge, all[i].charge);
    EXPECT_EQ(s.rootEpsilon, std::sqrt(all[i].epsilon));
    EXPECT_EQ(s.halfSigma, all[i].sigma / 2);
    EXPECT_EQ(model.Charges()[i], s.charge);
    EXPECT_EQ(model.RootEpsilons()[i], s.rootEpsilon);
    EXPECT_EQ(model.HalfSigmas()[i], s.halfSigma);
  }
}

}  // namespace
}  // namespace melliflux
