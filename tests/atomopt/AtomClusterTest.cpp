/*
 * Checks how AtomCluster relaxes, compares, saves and loads structures, using Lennard-Jones, a
 * function given by the test, and shell commands as force fields. A constant function from Flat
 * lets a test dictate the energy a relaxation sees, while Lennard-Jones supplies real minima.
 * Clusters hold a pointer to their force field, so each test keeps the field alive as long as its
 * clusters use it. Tests that expect the run to stop match the error text as a regular expression,
 * built by Literal and ErrorLine. Tests that change the global tmpfn put the old value back.
 */
#include "AtomCluster.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ForceFieldExternalProgram.h"
#include "ForceFieldLennardJones.h"
#include "MellifluxInput.h"
#include "FunctionForceField.h"
#include "LennardJonesFixtures.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using test::TempDir;

// The regular expression that matches text literally.
std::string Literal(const std::string& text) {
  // The messages hold brackets, dots and parentheses; unescaped, "[ path ]" would match a single
  // character and "(3)" would match a bare 3. Escaped, "(3)" becomes "\(3\)".
  std::string re;
  for (const char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) re += '\\';
    re += c;
  }
  return re;
}

// The line of the error block that carries message.
std::string ErrorLine(const std::string& message) {
  return "Error occurs: " + Literal(message) + "\n";
}

using test::LennardJonesFile;

using test::FunctionForceField;

// A flat landscape at the given height: every point is a minimum.
FunctionForceField Flat(int n, double height) {
  // The height is captured by value, so the returned force field does not depend on the argument's
  // lifetime. The function leaves the gradient argument as it receives it.
  return FunctionForceField(n, [height](const std::vector<double>&, std::vector<double>&) {
    return height;
  });
}

// Coordinates are stored as x, y, z per atom, so i % 3 picks the axis. The cluster must have at
// least one atom, or the division gives NaN.
template <class FF>
std::vector<double> Centre(const AtomCluster<FF>& c) {
  std::vector<double> m(3, 0.0);
  for (std::size_t i = 0; i < c.coordinates.size(); ++i) m[i % 3] += c.coordinates[i];
  for (double& v : m) v /= static_cast<double>(c.coordinates.size() / 3);
  return m;
}


double Norm(const std::vector<double>& v) {
  double s = 0.0;
  for (const double c : v) s += c * c;
  return std::sqrt(s);
}

using LJCluster = AtomCluster<ForceFieldLennardJones>;
using FlatCluster = AtomCluster<FunctionForceField>;

// ---------------------------------------------------------------- relaxation

TEST(AtomCluster, RandomLJ13RelaxesToAMinimumThatSurvivesSavingAndLoading) {
  // The seed is fixed and put in the trace, so a failure can be repeated with the same starting
  // structure.
  const unsigned seed = 20240611u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  seedgenerators(seed);
  TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 13));
  LJCluster c(13);
  c.forcefield = &lj;
  const double unrelaxed = LJCluster::rand(c, 4.0);
  EXPECT_EQ(unrelaxed, c.energy);
  // rand returns and stores the energy of the structure as drawn, without relaxing it.
  EXPECT_EQ(unrelaxed, lj.Energy(c.coordinates));
  LJCluster::loopt(c);

  // A local minimum: no force left, lower than the start, and a slightly
  // shaken copy relaxes back to the same energy.
  std::vector<double> g;
  // Exact equality asks that the stored energy belongs to the stored coordinates: moving the atoms
  // after the last evaluation without evaluating again could break it in the last digits.
  EXPECT_EQ(c.energy, lj.EnergyGrad(c.coordinates, g));
  EXPECT_LT(Norm(g), 1e-3);
  EXPECT_LT(c.energy, unrelaxed);
  EXPECT_LT(c.energy, -35.0);  // every LJ13 minimum lies between -44.33 and about -36
  LJCluster shaken = c;
  // Each coordinate moves by at most 5e-4, small enough to stay in the basin of the same minimum.
  for (double& x : shaken.coordinates) x += 1e-3 * (rand01() - 0.5);
  LJCluster::loopt(shaken);
  EXPECT_NEAR(shaken.energy, c.energy, 1e-6);

  // The Lennard-Jones energy does not depend on where the cluster lies, so the centring has to
  // come from loopt itself.
  for (const double m : Centre(c)) EXPECT_NEAR(m, 0.0, 1e-12);

  c.Save(dir.File("lm"));
  LJCluster back(13);
  back.Load(dir.File("lm.xyz"));
  // The test never sets elements, yet every atom line in the file must carry the symbol C.
  EXPECT_EQ(back.elements, std::vector<std::string>(13, "C"));
  // The file keeps eight decimals, so the energy comes back only approximately.
  EXPECT_NEAR(lj.Energy(back.coordinates), c.energy, 1e-6);
}

TEST(AtomCluster, LJTrimerRelaxesToTheEquilateralTriangleAtTheOrigin) {
  TempDir dir;
  const ForceFieldLennardJones lj(LennardJonesFile(dir, 3));
  LJCluster c(3);
  c.forcefield = &lj;
  // Starts far from the origin with unequal sides, so both the shape and the position have to
  // change.
  c.coordinates = {10.0, -5.0, 3.0, 11.2, -5.0, 3.0, 10.5, -4.0, 3.2};
  LJCluster::loopt(c);
  EXPECT_NEAR(c.energy, -3.0, 1e-8);  // three pairs at the pair minimum
  for (const double m : Centre(c)) EXPECT_NEAR(m, 0.0, 1e-12);
}

TEST(AtomCluster, RelaxedEnergyAboveTheFailureEnergyOrNotANumberIsRecordedAsFailure) {
  // The limit itself is tested from both sides: 9999.5 becomes 9999.0, while 9998.5 is kept. Minus
  // infinity must count as a failure too, since it would otherwise rank as the best structure of
  // all.
  const struct {
    double energy;
    double recorded;
  } cases[] = {
      {1e6, 9999.0},  {std::numeric_limits<double>::quiet_NaN(), 9999.0},
      {std::numeric_limits<double>::infinity(), 9999.0},
      {-std::numeric_limits<double>::infinity(), 9999.0},
      {9999.5, 9999.0}, {9999.0, 9999.0},
      {9998.5, 9998.5}, {-3.0, -3.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.energy);
    const FunctionForceField ff = Flat(2, k.energy);
    FlatCluster c(2);
    c.forcefield = &ff;
    c.coordinates = std::vector<double>{0, 0, 0, 1, 0, 0};
    FlatCluster::loopt(c);
    EXPECT_EQ(c.energy, k.recorded);
  }
}

// Unlike loopt, which records 1e6 as 9999.0, spenergy keeps a finite energy of any height. It also
// leaves the atoms where they are instead of centring them.
TEST(AtomCluster, SingleEvaluationIsStoredWithoutCap) {
  const FunctionForceField ff = Flat(1, 1e6);
  FlatCluster c(1);
  c.forcefield = &ff;
  c.coordinates = {1, 2, 3};
  EXPECT_EQ(FlatCluster::spenergy(c), 1e6);
  EXPECT_EQ(c.energy, 1e6);
  EXPECT_EQ(c.coordinates, (std::vector<double>{1, 2, 3}));
}

// The missing cap holds for finite values only; a NaN or an infinity is returned and stored as the
// failure energy.
TEST(AtomCluster, SingleEvaluationThatIsNotFiniteIsAFailedStructure) {
  for (const double e : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(e);
    const FunctionForceField ff = Flat(1, e);
    FlatCluster c(1);
    c.forcefield = &ff;
    c.coordinates.assign(3, 1.0);
    EXPECT_EQ(FlatCluster::spenergy(c), 9999.0);
    EXPECT_EQ(c.energy, 9999.0);
  }
}

TEST(AtomCluster, RelaxationThatLeavesTheFiniteCoordinatesIsAFailedStructure) {
  // A finite energy at a point that is not: nothing sound can be built on it.
  const FunctionForceField ff(2, [](const std::vector<double>&, std::vector<double>&) {
    return -1.0;
  });
  FlatCluster c(2);
  c.forcefield = &ff;
  c.coordinates.assign(6, 0.0);
  // Index 3 is the x coordinate of the second atom; one infinite value must be enough, although
  // the function still returns -1.0.
  c.coordinates[3] = std::numeric_limits<double>::infinity();
  FlatCluster::loopt(c);
  EXPECT_EQ(c.energy, 9999.0);
}

TEST(AtomCluster, RelaxationWithAForceFieldOfAnotherSizeStopsTheRun) {
  const FunctionForceField three = Flat(3, 0.0);
  FlatCluster c(4);
  c.forcefield = &three;
  // Twelve coordinates fit the cluster's four atoms, so the force field's size of 3 is the only
  // mismatch.
  c.coordinates.assign(12, 0.0);
  EXPECT_ERROR_EXIT(FlatCluster::loopt(c),
                    ErrorLine("The number of force field parameters (3) and the cluster to be "
                              "optimized (4) are not consistent!"));
}

TEST(AtomCluster, MoveSCPutsTheMeanAtomPositionAtTheOrigin) {
  FlatCluster one(1);
  one.coordinates = {3.5, -2.0, 7.25};
  one.MoveSC();
  EXPECT_EQ(one.coordinates, (std::vector<double>{0.0, 0.0, 0.0}));

  FlatCluster three(3);
  // The means are x (1+4+7)/3 = 4, y 5 and z (3+6+12)/3 = 7, so the last atom goes to 3, 3, 5. All
  // these numbers are exact in double, which allows the comparison without a tolerance.
  three.coordinates = {1, 2, 3, 4, 5, 6, 7, 8, 12};
  three.MoveSC();
  EXPECT_EQ(three.coordinates, (std::vector<double>{-3, -3, -4, 0, 0, -1, 3, 3, 5}));

  // With no atoms there is no mean to divide out; the call must simply leave the list empty.
  FlatCluster none(0);
  none.MoveSC();
  EXPECT_TRUE(none.coordinates.empty());
}

// -------------------------------------------------------------- value, order

TEST(AtomCluster, NewClusterIsEmptyWithTheFailureEnergy) {
  // The constructor sets the sizes, with dof three per atom, but allocates no coordinates; whoever
  // uses the cluster has to fill them.
  const LJCluster c(5);
  EXPECT_EQ(c.natoms, 5);
  EXPECT_EQ(c.dof, 15);
  EXPECT_EQ(c.energy, 9999.0);
  EXPECT_EQ(c.forcefield, nullptr);
  EXPECT_TRUE(c.coordinates.empty());
  EXPECT_TRUE(c.elements.empty());
}

TEST(AtomCluster, CopiesShareTheForceField) {
  const FunctionForceField ff = Flat(2, 0.0);
  FlatCluster a(2);
  a.forcefield = &ff;
  a.energy = -1.5;
  a.coordinates = {0, 0, 0, 1, 1, 1};
  a.elements = {"Ar", "Kr"};
  // Starts with another size, so the assignment has to replace natoms and dof along with the
  // lists. Both ways of copying must keep the same force field pointer.
  FlatCluster b(7);
  b = a;
  const FlatCluster c(a);
  for (const FlatCluster* x : {static_cast<const FlatCluster*>(&b), &c}) {
    EXPECT_EQ(x->natoms, 2);
    EXPECT_EQ(x->dof, 6);
    EXPECT_EQ(x->energy, -1.5);
    EXPECT_EQ(x->forcefield, &ff);
    EXPECT_EQ(x->coordinates, a.coordinates);
    EXPECT_EQ(x->elements, a.elements);
  }
}

// Only the energy is set: comparing and sorting need neither coordinates nor a force field.
FlatCluster WithEnergy(double e) {
  FlatCluster c(1);
  c.energy = e;
  return c;
}

// Energies 4e-6 apart are not smaller in either direction, while 2e-5 apart they are ordered.
TEST(AtomCluster, EnergiesCloserThanTheToleranceAreNotOrdered) {
  const struct {
    double a, b;
    bool smaller;
  } cases[] = {
      {-10.000004, -10.0, false}, {-10.0, -10.000004, false}, {-10.0, -9.99, true},
      {-9.99, -10.0, false},      {-10.00002, -10.0, true},   {-1.0, 9999.0, true},
      {5.0, 5.0, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(WithEnergy(k.a) < WithEnergy(k.b), k.smaller) << k.a << " < " << k.b;
  }
}

// A comparison with a tolerance is not transitive in its ties: a may tie with b and b with c while
// a is below c. std::sort requires a consistent order, so passing it operator< directly would be
// undefined behaviour. The 600 energies in a window 3e-5 wide provoke such chains.
TEST(AtomCluster, SortByEnergyIsSafeForNearEqualFailedAndNaNEnergies) {
  const unsigned seed = 77u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  rng.seed(seed);
  std::vector<FlatCluster> v;
  // Chains of energies 3e-6 apart: neighbours tie, their ends do not.
  for (int i = 0; i < 600; ++i) v.push_back(WithEnergy(-10.0 + 3e-5 * rand01()));
  for (int i = 0; i < 50; ++i) v.push_back(WithEnergy(9999.0));
  for (int i = 0; i < 50; ++i) v.push_back(WithEnergy(std::nan("")));
  for (int i = 0; i < 100; ++i) v.push_back(WithEnergy(-20.0 + rand01()));
  // Shuffles the list from its end. The index stays in range because rand01() is below 1: for i =
  // 799 the product is below 800.
  for (std::size_t i = v.size() - 1; i > 0; --i) {
    std::swap(v[i], v[static_cast<std::size_t>(rand01() * static_cast<double>(i + 1))]);
  }
  SortByEnergy(v);
  ASSERT_EQ(v.size(), 800u);
  // The 600 close, 50 failed and 100 low energies make 750 numbers, so the 50 NaNs must fill
  // places 750 to 799.
  for (std::size_t i = 0; i < 750; ++i) ASSERT_FALSE(std::isnan(v[i].energy)) << i;
  for (std::size_t i = 750; i < 800; ++i) EXPECT_TRUE(std::isnan(v[i].energy)) << i;
  // Every pair is compared, not just neighbours, because ties between neighbours say nothing about
  // elements further apart.
  for (std::size_t i = 0; i < 750; ++i) {
    for (std::size_t j = i + 1; j < 750; ++j) {
      ASSERT_FALSE(v[j] < v[i]) << i << " " << j;
    }
  }
  // The failed structures come last among the numbers, directly before the NaNs.
  EXPECT_EQ(v[749].energy, 9999.0);
}

// ------------------------------------------------------------ structure files

FlatCluster ThreeAtoms() {
  // The values probe the format: symbols of one, two and four letters, negative and three-digit
  // coordinates, and 1e-9, which rounds to zero in the file.
  FlatCluster c(3);
  c.energy = -3.0;
  c.elements = {"O", "Na", "Abcd"};
  c.coordinates = {0.0, 0.0, 0.0, 0.757, 0.586, -1.5, -12.5, 100.25, 1e-9};
  return c;
}

// Symbols are right-aligned in three columns and coordinates in sixteen. The four-letter symbol is
// not cut but pushes its line one column to the right.
const char* const kThreeAtomLines =
    "  O      0.00000000      0.00000000      0.00000000\n"
    " Na      0.75700000      0.58600000     -1.50000000\n"
    "Abcd    -12.50000000    100.25000000      0.00000000\n";

TEST(AtomCluster, SaveWritesTheGJFAndTheXYZFile) {
  TempDir dir;
  EXPECT_EQ(ThreeAtoms().Save(dir.File("best")), 0);
  EXPECT_EQ(test::ReadFile(dir.File("best.xyz")),
            std::string("3\n"
                        "Energy =     -3.00000000 au\n") +
                kThreeAtomLines);
  EXPECT_EQ(test::ReadFile(dir.File("best.gjf")),
            std::string("#B3LYP/6-31+G(d) OPT FREQ\n"
                        "\n"
                        "3, Energy =     -3.00000000 au\n"
                        "\n"
                        "0 1\n") +
                kThreeAtomLines + "\n");
  // The single writers take a full path, while Save takes a base name and adds the extensions;
  // both ways must give identical files.
  EXPECT_EQ(ThreeAtoms().SaveXYZ(dir.File("only.xyz")), 0);
  EXPECT_EQ(ThreeAtoms().SaveGJF(dir.File("only.gjf")), 0);
  EXPECT_EQ(test::ReadFile(dir.File("only.xyz")), test::ReadFile(dir.File("best.xyz")));
  EXPECT_EQ(test::ReadFile(dir.File("only.gjf")), test::ReadFile(dir.File("best.gjf")));
}

TEST(AtomCluster, SaveOverwritesAnOlderFile) {
  TempDir dir;
  // The old content is longer than the new file, so a writer that did not truncate would leave
  // some of its x characters behind.
  const std::string path = dir.Write("old.xyz", std::string(500, 'x'));
  ThreeAtoms().SaveXYZ(path);
  EXPECT_EQ(test::ReadFile(path).substr(0, 2), "3\n");
  EXPECT_EQ(test::ReadFile(path).find('x'), std::string::npos);
}

TEST(AtomCluster, UnwritableFilesStopTheRun) {
  test::TempDir dir;
  // The directory "missing" is never created, so opening a file in it fails.
  const std::string base = dir.File("missing/best");
  EXPECT_ERROR_EXIT(ThreeAtoms().SaveXYZ(base + ".xyz"),
                    ErrorLine("Fail to write XYZ file [ " + base + ".xyz ]"));
  EXPECT_ERROR_EXIT(ThreeAtoms().SaveGJF(base + ".gjf"),
                    ErrorLine("Fail to write GJF file [ " + base + ".gjf ]"));
  // The GJF file comes first.
  EXPECT_ERROR_EXIT(ThreeAtoms().Save(base),
                    ErrorLine("Fail to write GJF file [ " + base + ".gjf ]"));
}

TEST(AtomCluster, SavedFileLoadsBackWithinItsPrecision) {
  TempDir dir;
  const FlatCluster c = ThreeAtoms();
  c.SaveXYZ(dir.File("c.xyz"));
  FlatCluster back(3);
  // An arbitrary energy that must still be there after loading.
  back.energy = 12.0;
  back.Load(dir.File("c.xyz"));
  EXPECT_EQ(back.elements, c.elements);
  ASSERT_EQ(back.coordinates.size(), 9u);
  // Half a unit of the eighth decimal is the largest rounding error a saved coordinate can have.
  for (int j = 0; j < 9; ++j) EXPECT_NEAR(back.coordinates[j], c.coordinates[j], 5e-9);
  EXPECT_EQ(back.energy, 12.0);  // loading computes nothing
}

// A sign starts a new number even without a blank, so "1.0-2.0+3.5" gives 1, -2 and 3.5. A line
// without a symbol gives an empty one, and the last atom line needs no line end.
TEST(AtomCluster, LoadReadsTheAtomLinesItAccepts) {
  const struct {
    const char* what;
    const char* text;
    std::vector<std::string> symbols;
    std::vector<double> coordinates;
  } cases[] = {
      {"plain", "2\ncomment\nC 0 0 0\nO 1.5 -2 3e1\n", {"C", "O"}, {0, 0, 0, 1.5, -2, 30}},
      {"tabs and blanks around everything", " \t2\t \n\n\tAr\t1.0\t2.0 \t3.0\t\nar 4 5 6",
       {"Ar", "ar"}, {1, 2, 3, 4, 5, 6}},
      {"touching signed numbers", "1\nx\nNe 1.0-2.0+3.5\n", {"Ne"}, {1, -2, 3.5}},
      {"no symbol", "+1\n\n 1 2 3\n", {""}, {1, 2, 3}},
      {"points and exponents", "1\n\nC .5 5. -.25E+1\n", {"C"}, {0.5, 5, -2.5}},
      {"lines after the last atom", "1\n\nHe 0 0 1\nthis is ignored\n\r\n", {"He"}, {0, 0, 1}},
  };
  TempDir dir;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FlatCluster c(static_cast<int>(k.symbols.size()));
    // Old content of the wrong length shows that loading replaces the lists instead of adding to
    // them.
    c.coordinates = {9, 9, 9, 9};
    c.elements = {"Old"};
    EXPECT_EQ(c.Load(dir.Write("in.xyz", k.text)), 0);
    EXPECT_EQ(c.elements, k.symbols);
    EXPECT_EQ(c.coordinates, k.coordinates);
  }
}

// The message quotes the first line that does not fit, with its carriage return if it has one.
// When the file ends too early there is no such line and the quoted text is empty.
TEST(AtomCluster, LoadRejectsMalformedLines) {
  const struct {
    const char* what;
    int natoms;
    const char* text;
    const char* quoted;
  } cases[] = {
      {"four numbers", 1, "1\n\nC 1 2 3 4\n", "C 1 2 3 4"},
      {"digit in the symbol", 1, "1\n\nC1 1 2 3\n", "C1 1 2 3"},
      {"carriage return on an atom line", 1, "1\n\nC 1 2 3\r\n", "C 1 2 3\r"},
      {"carriage return on the first line", 1, "1\r\n\nC 1 2 3\r\n", "1\r"},
      {"two numbers", 1, "1\n\nC 1 2\n", "C 1 2"},
      {"missing atom line", 2, "2\n\nC 1 2 3\n", ""},
      {"empty file", 1, "", ""},
      {"count with a comment", 2, "2 atoms\n\nC 1 2 3\nC 1 2 3\n", "2 atoms"},
      {"count as a real", 2, "2.0\n\nC 1 2 3\nC 1 2 3\n", "2.0"},
  };
  test::TempDir dir;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = dir.Write("bad.xyz", k.text);
    FlatCluster c(k.natoms);
    EXPECT_ERROR_EXIT(c.Load(path), ErrorLine("Incorrect XYZ file [ " + path +
                                              " ] format near: \" " + k.quoted + " \"."));
  }
}

TEST(AtomCluster, LoadStopsAtAWrongAtomCountBeforeReadingAtoms) {
  test::TempDir dir;
  // The third line is malformed as well, so the message shows which check comes first: the count,
  // before any atom line is read.
  const std::string path = dir.Write("three.xyz", "3\n\nnot an atom line\n");
  FlatCluster c(2);
  EXPECT_ERROR_EXIT(c.Load(path),
                    ErrorLine("The number of atoms (3) in file [ " + path +
                              " ] is inconsistent with this cluster (2)."));
}

TEST(AtomCluster, LoadOfAMissingFileStopsTheRun) {
  test::TempDir dir;
  FlatCluster c(2);
  EXPECT_ERROR_EXIT(c.Load(dir.File("nothing.xyz")),
                    ErrorLine("Fail to open file [ " + dir.File("nothing.xyz") +
                              " ] to load cluster."));
}

// ------------------------------------------------------ external computations

TEST(AtomCluster, ParallelCallsGetTheirOwnExchangeBaseNames) {
  // The base names start with the global tmpfn, which other tests read too, so it is restored
  // before anything is checked.
  const std::string saved = tmpfn;
  tmpfn = "meltest";
  // Sized in advance, so that each thread writes only to its own elements and the vector never
  // grows inside the loop.
  std::vector<std::string> names(400);
#pragma omp parallel for num_threads(2) schedule(static)
  for (int i = 0; i < 400; ++i) names[i] = detail::NextExchangeBaseName();
  tmpfn = saved;
  // A set drops duplicates, so equal sizes mean that all 400 names differ.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const std::string& n : names) EXPECT_EQ(n.rfind("meltest-", 0), 0u) << n;
}

// A fake external program: the commands write a fixed answer and record the
// base name they were given.
TEST(AtomCluster, ExternalProgramEvaluatesAndRelaxesThroughItsCommands) {
  TempDir dir;
  const std::string names = dir.File("names");
  // The first command answers relaxations with -7.25 and the second single evaluations with -1.5,
  // so the energy shows which one ran. Each also appends its base name to the names file.
  const std::string commands =
      "2\n"
      "printf '2\\n-7.25\\nC 1 2 3\\nC 3 2 1\\n' > $out$; echo $xxx$ >> " + names + "\n"
      ">>>>\n"
      "printf '2\\n-1.5\\nC 0 0 0\\nC 1 0 0\\n' > $out$; echo $xxx$ >> " + names + "\n"
      ">>>>\n";
  const ForceFieldExternalProgram ext(dir.Write("commands.txt", commands));
  const std::string saved = tmpfn;
  tmpfn = dir.File("run");
  using ExternalCluster = AtomCluster<ForceFieldExternalProgram>;
  ExternalCluster c(2);
  c.forcefield = &ext;
  c.elements = {"C", "C"};
  c.coordinates = {5, 5, 5, 6, 6, 6};
  EXPECT_EQ(ExternalCluster::spenergy(c), -1.5);
  EXPECT_EQ(c.energy, -1.5);
  // The answer of a single evaluation holds other coordinates, but only its energy may be taken
  // over.
  EXPECT_EQ(c.coordinates, (std::vector<double>{5, 5, 5, 6, 6, 6}));
  ExternalCluster::loopt(c);
  EXPECT_EQ(c.energy, -7.25);
  // The answer's atoms 1 2 3 and 3 2 1 have their mean at 2 2 2; subtracting it gives -1 0 1 and 1
  // 0 -1, so the returned structure is centred as well.
  EXPECT_EQ(c.coordinates, (std::vector<double>{-1, 0, 1, 1, 0, -1}));

  // Copies share the one force field object, which both threads then use at the same time.
  std::vector<ExternalCluster> many(6, c);
#pragma omp parallel for num_threads(2) schedule(static)
  for (int i = 0; i < 6; ++i) ExternalCluster::spenergy(many[i]);
  tmpfn = saved;
  for (const ExternalCluster& m : many) EXPECT_EQ(m.energy, -1.5);

  std::set<std::string> seen;
  TextFile recorded;
  ASSERT_TRUE(recorded.Open(names));
  for (const std::string& n : recorded.Lines()) {
    EXPECT_EQ(n.rfind(dir.File("run") + "-", 0), 0u) << n;
    seen.insert(n);
  }
  // One evaluation, one relaxation and six parallel evaluations make eight calls. Eight distinct
  // names show that no two calls shared their exchange files.
  EXPECT_EQ(recorded.Lines().size(), 8u);
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace melliflux
