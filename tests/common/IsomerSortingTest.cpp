/*
 * Checks the sorting of structures into isomers, conformers, duplicates, fragment sets and
 * failures on molecules whose answer is known. Molecules are built from bond lengths and angles or
 * from plain coordinates, copied in disguise by Moved, given a name and an energy by Candidate,
 * and sorted; Summary then turns the result into one string to compare. Further tests go directly
 * to the parts beneath: bond counts and canonical keys of the bond graph, the RMSD after matching
 * atoms, the energy units, and the table and structure files. Each test builds its own data, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "BondGraph.h"
#include "IsomerSorting.h"
#include "MoleculeBuilder.h"
#include "TestSupport.h"

namespace melliflux {
namespace {

using test::Molecule;

// The molecule turned about an axis, mirrored when asked, moved, and its
// atoms renumbered by a random permutation (seed printed on failure).
Molecule Moved(const Molecule& m, unsigned seed, bool mirror = false) {
  // The seed fixes the engine's numbers, but how std::shuffle uses them is left to the standard
  // library. The tests must hold for whatever permutation comes out.
  std::mt19937 engine(seed);
  const double a = 0.7, b = -1.9, c = 2.4;  // Euler angles
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
               cc = std::cos(c), sc = std::sin(c);
  // The product of turns about z, x and z again, a proper rotation. It keeps distances and
  // handedness, so only the mirror flag can turn a molecule into its mirror image.
  const double r[3][3] = {{ca * cc - sa * cb * sc, -ca * sc - sa * cb * cc, sa * sb},
                          {sa * cc + ca * cb * sc, -sa * sc + ca * cb * cc, -ca * sb},
                          {sb * sc, sb * cc, cb}};
  std::vector<int> order(m.symbols.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), engine);
  Molecule out;
  // Atom k of the result is atom order[k] of the original; symbol and position move together.
  for (int i : order) {
    double p[3] = {m.xyz[3 * i], m.xyz[3 * i + 1], m.xyz[3 * i + 2]};
    // Changing the sign of one coordinate is a reflection, and the rotation after it makes the
    // choice of the x axis irrelevant.
    if (mirror) p[0] = -p[0];
    out.symbols.push_back(m.symbols[i]);
    for (int k = 0; k < 3; ++k) {
      // The shift is 5, 10 and 15 along x, y and z, so a comparison that forgot to centre both
      // structures would see a large difference.
      out.xyz.push_back(r[k][0] * p[0] + r[k][1] * p[1] + r[k][2] * p[2] + 5.0 * (k + 1));
    }
  }
  return out;
}

// Built atom by atom: the first hydrogen needs only a distance, the second also an angle, and the
// last two a dihedral as well. The dihedrals of +120 and -120 degrees put them on either side of
// the second hydrogen, which completes the tetrahedron.
Molecule Methane() {
  Molecule m;
  const int c = m.Add("C");
  const int h = m.Add("H", c, 1.09);
  const int h2 = m.Add("H", c, 1.09, h, 109.47);
  m.Add("H", c, 1.09, h, 109.47, h2, 120.0);
  m.Add("H", c, 1.09, h, 109.47, h2, -120.0);
  return m;
}

IsomerCandidate Candidate(const std::string& name, double energy, const Molecule& m) {
  IsomerCandidate c;
  c.name = name;
  c.energy = energy;
  c.symbols = m.symbols;
  c.coordinates = m.xyz;
  return c;
}

// What a sorting found, as compact text: each isomer "formula:conformer
// structures|conformer structures", each fragment set "parts:structures",
// then the failed ones.
std::string Summary(const std::vector<IsomerCandidate>& candidates, const IsomerSorting& s) {
  // The text follows the order in which the sorting returns things, so an expected string checks
  // the ranking as well as the grouping.
  std::string out;
  for (const Isomer& i : s.isomers) {
    out += "[" + i.formula + ":";
    for (std::size_t k = 0; k < i.conformers.size(); ++k) {
      out += k > 0 ? "|" : "";
      // Conformers hold indices into the candidates. The structure that stands for the conformer
      // comes first, its duplicates follow after commas, and a bar begins the next conformer.
      out += candidates[i.conformers[k].structure].name;
      for (int d : i.conformers[k].duplicates) out += "," + candidates[d].name;
    }
    out += "]";
  }
  for (const FragmentSet& f : s.fragments) {
    out += "{" + f.parts + ":";
    for (std::size_t k = 0; k < f.structures.size(); ++k) {
      out += (k > 0 ? "," : "") + candidates[f.structures[k]].name;
    }
    out += "}";
  }
  if (!s.failed.empty()) {
    out += " failed:";
    for (int f : s.failed) out += " " + candidates[f].name;
  }
  return out;
}

struct SortCase {
  const char* name;
  std::vector<IsomerCandidate> candidates;
  const char* expected;
};

// Energies in hartree; 1 kJ/mol is 3.8e-4 hartree, the duplicate threshold
// 0.1 kJ/mol is 3.8e-5 hartree.
TEST(IsomerSorting, SortsSmallMoleculesWithKnownAnswers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Molecule ethanol = test::Ethanol();
  // Several cases depend on the thresholds: 1e-6 hartree is about 0.003 kJ/mol and still a
  // duplicate, while 1e-4 is about 0.26 kJ/mol and makes a conformer of its own even with the same
  // geometry. Lower energies come first, so ethanol (1) stands before the ether (0); at equal
  // energies butane's g stays before a, as given. An energy of 9999.0 counts as failed just as NaN
  // does.
  const std::vector<SortCase> cases = {
      {"ethanol and dimethyl ether are two isomers",
       {Candidate("0", -11.38852, test::DimethylEther()), Candidate("1", -11.39434, ethanol)},
       "[C2H6O:1][C2H6O:0]"},
      {"renumbered, turned and moved: a duplicate",
       {Candidate("0", -11.39434, ethanol), Candidate("1", -11.39434 + 1e-6, Moved(ethanol, 7))},
       "[C2H6O:0,1]"},
      {"the methyl turned by 120 degrees is the same structure",
       {Candidate("0", -11.39434, ethanol),
        Candidate("1", -11.39434, Moved(test::Ethanol(180.0, 120.0), 11))},
       "[C2H6O:0,1]"},
      {"the same geometry beyond the energy threshold: another conformer",
       {Candidate("0", -11.39434, ethanol), Candidate("1", -11.39434 + 1e-4, Moved(ethanol, 3))},
       "[C2H6O:0|1]"},
      {"butane anti and gauche: one isomer, two conformers",
       {Candidate("g", -13.0, test::Butane(65.0)),
        Candidate("a", -13.0 - 0.0014, test::Butane(180.0))},
       "[C4H10:a|g]"},
      {"anti and gauche at equal energies still differ in geometry",
       {Candidate("g", -13.0, test::Butane(65.0)), Candidate("a", -13.0, test::Butane(180.0))},
       "[C4H10:g|a]"},
      {"mirror images are one conformer",
       {Candidate("g+", -13.0, test::Butane(65.0)),
        Candidate("g-", -13.0, Moved(test::Butane(65.0), 5, true))},
       "[C4H10:g+,g-]"},
      {"a stretched C-O bond: fragments with their formulas",
       {Candidate("0", -11.39434, ethanol), Candidate("1", -11.2, test::Ethanol(180.0, 0.0, 3.0)),
        Candidate("2", -11.25, test::Ethanol(180.0, 0.0, 2.5))},
       "[C2H6O:0]{C2H5 + HO:2,1}"},
      {"methane: a core of one atom, its leaves in every order",
       {Candidate("0", -4.2, Methane()), Candidate("1", -4.2, Moved(Methane(), 13))},
       "[CH4:0,1]"},
      {"failed calculations are no isomers",
       {Candidate("0", nan, ethanol), Candidate("1", 9999.0, ethanol),
        Candidate("2", -11.0, test::DimethylEther())},
       "[C2H6O:2] failed: 0 1"},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Summary(c.candidates, SortIsomers(c.candidates, IsomerSortOptions())), c.expected);
  }
}

TEST(IsomerSorting, FragmentsOfACluster) {
  // Two water molecules 2.9 A apart (a hydrogen bond is no covalent bond),
  // and one with a charge site qM that is no atom.
  Molecule w;
  const int o = w.Add("O");
  w.Add("H", o, 0.9572);
  // The 1 is the index of the first hydrogen, from which the angle at the oxygen is measured.
  w.Add("H", o, 0.9572, 1, 104.52);
  Molecule dimer = w;
  for (std::size_t i = 0; i < w.symbols.size(); ++i) {
    dimer.symbols.push_back(w.symbols[i]);
    // The second molecule is a copy shifted by 2.9 along x, so the distances inside it are those
    // of the first.
    for (int k = 0; k < 3; ++k) dimer.xyz.push_back(w.xyz[3 * i + k] + (k == 0 ? 2.9 : 0.0));
  }
  Molecule tip4p = w;
  // The site must change neither the formula nor the number of parts: the structure is expected as
  // plain H2O.
  tip4p.symbols.push_back("qM");
  tip4p.xyz.insert(tip4p.xyz.end(), {0.1, 0.0, 0.1});
  // H2 as GFN2-xTB gives it (0.778 A) beside a water molecule.
  Molecule h2 = w;
  h2.symbols.insert(h2.symbols.end(), {"H", "H"});
  // The two hydrogens lie at x = 3.0 and 3.778, which makes the bond 0.778 long and keeps both far
  // from the water.
  h2.xyz.insert(h2.xyz.end(), {3.0, 0.0, 0.0, 3.778, 0.0, 0.0});
  Molecule sites;
  // A structure of nothing but charge sites has no atom left to sort. It is expected as a fragment
  // set of its own, not as a failure.
  sites.symbols = {"qM", "qM"};
  sites.xyz = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  const std::vector<IsomerCandidate> candidates = {
      Candidate("d", -0.5, dimer), Candidate("m", -0.1, tip4p), Candidate("h", -0.2, h2),
      Candidate("q", 0.0, sites)};
  EXPECT_EQ(Summary(candidates, SortIsomers(candidates, IsomerSortOptions())),
            "[H2O:m]{2 H2O:d}{H2O + H2:h}{(no atoms):q}");
}

TEST(IsomerSorting, SymbolsWithoutARadiusBondByContact) {
  // Model atoms in reduced units: a tetrahedron (every pair in contact) and
  // a square (the diagonals, 1.41 times the side, are no contacts), each
  // renumbered and scaled.
  Molecule tetra, square, square2;
  // Two corners differ by 2s in two coordinates, so every edge of the tetrahedron is 2s times the
  // square root of 2, which is 2. The square has side 1.1: contacts have to be found at both
  // scales without a fixed length.
  const double s = 1.0 / std::sqrt(2.0);
  for (auto p : {std::vector<double>{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}}) {
    tetra.symbols.push_back("A");
    tetra.xyz.insert(tetra.xyz.end(), p.begin(), p.end());
  }
  for (auto p : {std::vector<double>{0, 0, 0}, {1.1, 0, 0}, {1.1, 1.1, 0}, {0, 1.1, 0}}) {
    square.symbols.push_back("A");
    square.xyz.insert(square.xyz.end(), p.begin(), p.end());
  }
  // Only turned, moved and renumbered, so at equal energy it has to end as a duplicate of the
  // first square.
  square2 = Moved(square, 2);
  IsomerSortOptions options;
  EXPECT_TRUE(EnergyUnit::FromName("reduced", options.unit));
  const std::vector<IsomerCandidate> candidates = {
      Candidate("t", -6.0, tetra), Candidate("s", -4.0, square), Candidate("s2", -4.0, square2)};
  // Both shapes have the formula A4; the bonds alone make them two isomers.
  EXPECT_EQ(Summary(candidates, SortIsomers(candidates, options)), "[A4:t][A4:s,s2]");
  // Four atoms form six pairs, all in contact here. In the square only the four sides count: 1.3
  // times the side is 1.43, and the diagonal is 1.56.
  EXPECT_EQ(BondGraph(tetra.symbols, tetra.xyz, 1.3).Bonds(), 6);
  EXPECT_EQ(BondGraph(square.symbols, square.xyz, 1.3).Bonds(), 4);
  // Element symbols in reduced units (atomopt's Lennard-Jones clusters
  // carry "C"): covalent radii would join the diagonals too.
  const std::vector<std::string> carbon(4, "C");
  // With a covalent radius of 0.76 for carbon the limit is 1.3 x 1.52 = 1.98, beyond the diagonal
  // of 1.56, so all six pairs bond. The last argument of the next check asks for the contact rule
  // in spite of the known symbol, which gives the four sides again.
  EXPECT_EQ(BondGraph(carbon, square.xyz, 1.3).Bonds(), 6);
  EXPECT_EQ(BondGraph(carbon, square.xyz, 1.3, true).Bonds(), 4);
}

TEST(IsomerSorting, CanonicalKeyIgnoresNumberingAndTellsGraphsApart) {
  // Benzene's ring is regular: refinement alone cannot order it, the search
  // must. 1-propanol and 2-propanol have the same formula and degrees.
  Molecule benzene;
  for (int k = 0; k < 6; ++k) {
    // Steps of 60 degrees. In a regular hexagon the side equals the radius, so the carbons are
    // 1.39 apart, and the hydrogens on the circle of 2.48 sit 1.09 outside them.
    const double a = k * std::acos(-1.0) / 3.0;
    benzene.symbols.push_back("C");
    benzene.xyz.insert(benzene.xyz.end(), {1.39 * std::cos(a), 1.39 * std::sin(a), 0.0});
    benzene.symbols.push_back("H");
    benzene.xyz.insert(benzene.xyz.end(), {2.48 * std::cos(a), 2.48 * std::sin(a), 0.0});
  }
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    const Molecule moved = Moved(benzene, seed);
    EXPECT_EQ(BondGraph(moved.symbols, moved.xyz, 1.3).CanonicalKey(),
              BondGraph(benzene.symbols, benzene.xyz, 1.3).CanonicalKey());
    const BondGraph a(benzene.symbols, benzene.xyz, 1.3), b(moved.symbols, moved.xyz, 1.3);
    // The atoms are numbered differently, so the RMSD vanishes only if the matching pairs them
    // correctly before superposing. Equal keys alone would not show that.
    EXPECT_LT(MatchedRmsd(a, benzene.xyz, b, moved.xyz), 1e-6);
  }
  Molecule propanol1, propanol2;
  {
    Molecule& m = propanol1;
    // The arguments after the symbol are the atom bonded to, the distance, the atom that sets the
    // angle, the angle, the atom that sets the dihedral, and the dihedral. The oxygen goes on an
    // end carbon here and on the middle one in the second molecule.
    const int c1 = m.Add("C"), c2 = m.Add("C", c1, 1.53), c3 = m.Add("C", c2, 1.53, c1, 112.0);
    const int o = m.Add("O", c3, 1.43, c2, 109.5, c1, 180.0);
    for (double d : {60.0, 180.0, 300.0}) m.Add("H", c1, 1.09, c2, 109.5, c3, d);
    // Here the dihedral is measured from c3, itself a neighbour of c2. It takes the place at 0
    // degrees, and 120 and 240 are the two places left.
    for (double d : {120.0, 240.0}) m.Add("H", c2, 1.09, c1, 109.5, c3, d);
    for (double d : {120.0, 240.0}) m.Add("H", c3, 1.09, c2, 109.5, o, d);
    m.Add("H", o, 0.96, c3, 108.5, c2, 180.0);
  }
  {
    Molecule& m = propanol2;
    const int c1 = m.Add("C"), c2 = m.Add("C", c1, 1.53), c3 = m.Add("C", c2, 1.53, c1, 112.0);
    // The oxygen takes the place at 120 degrees around c2, and the single hydrogen below the one
    // at 240.
    const int o = m.Add("O", c2, 1.43, c1, 109.5, c3, 120.0);
    for (double d : {60.0, 180.0, 300.0}) m.Add("H", c1, 1.09, c2, 109.5, c3, d);
    for (double d : {60.0, 180.0, 300.0}) m.Add("H", c3, 1.09, c2, 109.5, c1, d);
    m.Add("H", c2, 1.09, c1, 109.5, c3, 240.0);
    m.Add("H", o, 0.96, c2, 108.5, c1, 180.0);
  }
  const BondGraph p1(propanol1.symbols, propanol1.xyz, 1.3);
  const BondGraph p2(propanol2.symbols, propanol2.xyz, 1.3);
  EXPECT_EQ(p1.Parts(), 1);
  EXPECT_EQ(p2.Parts(), 1);
  // Twelve atoms in one part without a ring have 12 - 1 = 11 bonds. Checking this first shows that
  // the keys differ by the place of the oxygen and not by a stray or missing bond.
  EXPECT_EQ(p1.Bonds(), 11);
  EXPECT_EQ(p2.Bonds(), 11);
  EXPECT_NE(p1.CanonicalKey(), p2.CanonicalKey());
}

TEST(IsomerSorting, CanonicalKeyOfRegularGraphsThatRefinementCannotSplit) {
  // Cubic graphs on eight vertices: every vertex has three neighbours, so
  // refinement leaves one class and the search decides alone. Two copies of
  // K4 without an edge, joined at their vertices of degree two, are not
  // vertex-transitive (two kinds of vertex, in one triangle or in two);
  // the cube has no triangle at all.
  const std::vector<std::string> a8(8, "A");
  // The first copy is 0 to 3 without the edge 0-1, the second 4 to 7 without 4-5; the edges 0-4
  // and 1-5 join them. Vertex 2 lies in the triangles 0-2-3 and 1-2-3, vertex 0 only in the first.
  // Both this graph and the cube have 8 x 3 / 2 = 12 edges, so counting edges or degrees cannot
  // tell them apart.
  const std::vector<std::pair<int, int>> joined = {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {4, 6},
                                                   {4, 7}, {5, 6}, {5, 7}, {6, 7}, {0, 4}, {1, 5}};
  const std::vector<std::pair<int, int>> cube = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  const std::string key = BondGraph(a8, joined).CanonicalKey();
  EXPECT_NE(key, BondGraph(a8, cube).CanonicalKey());
  std::mt19937 engine(31);
  // Many numberings are tried because a search that stops at a wrong choice may still find the
  // right key for some of them.
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<int> p(8);
    std::iota(p.begin(), p.end(), 0);
    std::shuffle(p.begin(), p.end(), engine);
    std::vector<std::pair<int, int>> renumbered;
    // Vertex a becomes p[a]. Only the edges need renumbering, as all the symbols are the same.
    for (const auto& [a, b] : joined) renumbered.push_back({p[a], p[b]});
    SCOPED_TRACE(trial);
    EXPECT_EQ(BondGraph(a8, renumbered).CanonicalKey(), key);
  }
}

TEST(IsomerSorting, RmsdOfKnownDisplacements) {
  // One hydrogen of ethanol moved by 0.3 A along a bond-free direction
  // gives RMSD <= 0.3/sqrt(9); the superposition cannot do worse.
  const Molecule ethanol = test::Ethanol();
  Molecule shifted = ethanol;
  // The x coordinate of atom 8, the last of ethanol's nine.
  shifted.xyz[3 * 8 + 0] += 0.3;
  const BondGraph a(ethanol.symbols, ethanol.xyz, 1.3), b(shifted.symbols, shifted.xyz, 1.3);
  const double rmsd = MatchedRmsd(a, ethanol.xyz, b, shifted.xyz);
  // The lower bound shows that the superposition does not hide the shift. The upper one is 0.3 / 3
  // = 0.1, reached when the other eight atoms stay exactly in place; the tiny addition allows for
  // rounding.
  EXPECT_GT(rmsd, 0.05);
  EXPECT_LE(rmsd, 0.3 / 3.0 + 1e-12);
  // Anti and gauche butane: the two terminal carbons differ most.
  const Molecule anti = test::Butane(180.0), gauche = test::Butane(65.0);
  const BondGraph ga(anti.symbols, anti.xyz, 1.3), gg(gauche.symbols, gauche.xyz, 1.3);
  // Well above the 0.125 A within which structures count as duplicates, so the two stay separate
  // conformers even at equal energies.
  EXPECT_GT(MatchedRmsd(ga, anti.xyz, gg, gauche.xyz), 0.3);
  // Exchanging the two structures must not change the distance, or the result of a sorting could
  // depend on which one came first.
  EXPECT_NEAR(MatchedRmsd(gg, gauche.xyz, ga, anti.xyz), MatchedRmsd(ga, anti.xyz, gg, gauche.xyz),
              1e-9);
}

TEST(EnergyUnit, ConversionsFromCodata) {
  EnergyUnit u;
  ASSERT_TRUE(EnergyUnit::FromName("Hartree", u));
  EXPECT_NEAR(u.kJPerMol, 2625.4996394799, 1e-9);
  ASSERT_TRUE(EnergyUnit::FromName("eV", u));
  EXPECT_NEAR(u.kJPerMol, 96.48533212331, 1e-10);
  ASSERT_TRUE(EnergyUnit::FromName("kcal/mol", u));
  // The calorie is defined as exactly 4.184 joules, so no tolerance is needed; the other factors
  // come from measured or multiplied constants.
  EXPECT_EQ(u.kJPerMol, 4.184);
  ASSERT_TRUE(EnergyUnit::FromName("kelvin", u));
  // This is the gas constant in kJ/(mol K): an energy in kelvin is a temperature times Boltzmann's
  // constant.
  EXPECT_NEAR(u.kJPerMol, 0.0083144626181532, 1e-15);
  ASSERT_TRUE(EnergyUnit::FromName("reduced", u));
  // Reduced units are a known name but have no factor to kJ/mol, unlike an unknown name, which is
  // refused.
  EXPECT_FALSE(u.Converts());
  EXPECT_FALSE(EnergyUnit::FromName("joule", u));
}

TEST(IsomerSorting, TableAndStructureFiles) {
  test::TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The names equal the indices, so the numbers under Structures in the table can be traced
  // straight back to this list. The five cover each outcome: two isomers, a duplicate, a failure
  // and a structure in fragments.
  const std::vector<IsomerCandidate> candidates = {
      Candidate("0", -11.38852, test::DimethylEther()), Candidate("1", -11.39434, test::Ethanol()),
      Candidate("2", -11.39434, Moved(test::Ethanol(), 4)), Candidate("3", nan, test::Ethanol()),
      Candidate("4", -11.2, test::Ethanol(180.0, 0.0, 3.0))};
  const IsomerSortOptions options;
  const IsomerSorting sorting = SortIsomers(candidates, options);
  std::string failed;
  ASSERT_TRUE(WriteIsomerFiles(dir.File("c2h6o"), candidates, sorting, options, failed));
  // The heading contains the base name as given, so the table has to be made with the same path to
  // match the file.
  EXPECT_EQ(test::ReadFile(dir.File("c2h6o-isomers.txt")),
            IsomerTable(dir.File("c2h6o"), candidates, sorting, options));
  // Made again with a short name, since the path of the temporary directory differs from run to
  // run and cannot stand in a fixed text.
  const std::string table = IsomerTable("c2h6o", candidates, sorting, options);
  // Energy differences are taken from the lowest isomer, for the fragments too: 0.00582 x
  // 2625.4996 = 15.280 and 0.19434 x 2625.4996 = 510.240. The first line adds up to all five
  // structures: 2 conformers, 1 duplicate, 1 in fragments and 1 failed.
  EXPECT_EQ(table,
            "Isomers of [ c2h6o ]: 5 structures, 2 isomers with 2 conformers and 1 duplicate, 1 "
            "structure in fragments (1 set), 1 failed.\n"
            "Energies in hartree (1 hartree = 2625.499639 kJ/mol, CODATA 2018). Bonds: distance "
            "<= 1.3 x the sum of the covalent radii (Cordero et al. 2008).\n"
            "Duplicates: within 0.125 A RMSD and 0.1 kJ/mol of a lower conformer.\n"
            "\n"
            "Rank           Energy      dE(hartree)   dE(kJ/mol)  Formula Conformers  Found  "
            "Structures\n"
            "   1     -11.39434000       0.00000000        0.000  C2H6O            1      2  1 2\n"
            "   2     -11.38852000       0.00582000       15.280  C2H6O            1      1  0\n"
            "\n"
            "Conformers (duplicates: the structures after the first)\n"
            "Rank Conformer           Energy   dE(kJ/mol)     RMSD  Structures\n"
            "   1         1     -11.39434000        0.000    0.000  1 2\n"
            "   2         1     -11.38852000       15.280    0.000  0\n"
            "\n"
            "Fragments           Energy      dE(hartree)   dE(kJ/mol)  Found  Structures\n"
            "C2H5 + HO     -11.20000000       0.19434000      510.240      1  4\n"
            "\n"
            "Failed: 3\n");
  const std::string xyz = test::ReadFile(dir.File("c2h6o-isomers.xyz"));
  // The inner search finds the end of the first line and the outer one the end of the second, so
  // the piece compared is exactly the atom count and the comment line.
  EXPECT_EQ(xyz.substr(0, xyz.find('\n', xyz.find('\n') + 1) + 1),
            "9\nIsomer 1  Energy = -11.39434000 hartree  C2H6O  structure 1\n");
  EXPECT_NE(xyz.find("\n9\nIsomer 2  Energy = -11.38852000 hartree  C2H6O  structure 0\n"),
            std::string::npos);
  // Two frames of nine atoms, each with two lines ahead: the duplicate, the fragments and the
  // failed structure are not written.
  EXPECT_EQ(std::count(xyz.begin(), xyz.end(), '\n'), 2 * 11);
}

}  // namespace
}  // namespace melliflux
