/*
 * Tests the generator that turns a chemical formula into starting clusters, either by placing
 * atoms on template sites or by splicing earlier samples. Initialization, allowed once per
 * generator, parses the type text and builds the sites. RandomCluster then shuffles them,
 * AddSample fills the pool that RationCluster cuts from, and OneCluster chooses between the two
 * ways. Tests that depend on random draws seed the generators from the clock and keep the seed in
 * the failure trace. Helpers rebuild the expected placements, so the tests check where atoms lie
 * and not only how many there are.
 */
#include "StructureGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "IsomerscanTestSupport.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

using geom::Vec3D;
using test::ErrorLine;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const double kPi = 3.14159265358979323846;

// Seeds both random sources and returns the seed as a trace text, so a
// failure can be replayed.
std::string Seed() {
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  seedgenerators(seed);
  testing::Test::RecordProperty("seed", static_cast<int>(seed));
  // The shuffle test cuts the number out again by skipping the five leading characters, so the
  // prefix must keep its length.
  return "seed " + std::to_string(seed);
}

// Initializes a generator and returns what it printed.
std::string Init(StructureGenerator& g, const std::string& type, int n) {
  testing::internal::CaptureStdout();
  g.Initialization(type, n);
  return testing::internal::GetCapturedStdout();
}

TEST(StructureGenerator, TemplatesBuildTheirSites) {
  StructureGenerator line;
  EXPECT_EQ(Init(line, "line", 3), "Initializing line structures...\n");
  ASSERT_EQ(line.Sites().size(), 3u);
  EXPECT_EQ(line.Sites()[2], Vec3D(0, 0, 3.4));

  StructureGenerator ring;
  EXPECT_EQ(Init(ring, "ring", 4), "Initializing ring structures...\n");
  ASSERT_EQ(ring.Sites().size(), 4u);
  // Neighbours are 1.7 apart along the arc: the circumference is 4 * 1.7 = 6.8, giving a radius of
  // 1.0823.
  const double r = 4 * 1.7 / (2 * kPi);
  EXPECT_NEAR(r, 1.0823, 1e-4);
  const Vec3D expected[] = {{r, 0, 0}, {0, r, 0}, {-r, 0, 0}, {0, -r, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(ring.Sites()[i].norm(expected[i]), 0.0, 1e-12) << i;

  StructureGenerator plane;
  EXPECT_EQ(Init(plane, "plane 3 4", 12), "Initializing plane 3x4 structures...\n");
  // Site i * 4 + j lies at (1.7 i, 1.7 j, 0), so site 11 is i = 2, j = 3.
  ASSERT_EQ(plane.Sites().size(), 12u);
  EXPECT_EQ(plane.Sites()[1], Vec3D(0, 1.7, 0));  // j inner
  EXPECT_EQ(plane.Sites()[4], Vec3D(1.7, 0, 0));
  EXPECT_EQ(plane.Sites()[11], Vec3D(3.4, 5.1, 0));

  StructureGenerator cube;
  EXPECT_EQ(Init(cube, "cube 2 2 3", 9), "Initializing cube 2x2x3 structures...\n");
  // All 2 * 2 * 3 sites are kept although there are nine atoms; the site index is 6 i + 3 j + k.
  ASSERT_EQ(cube.Sites().size(), 12u);
  EXPECT_EQ(cube.Sites()[1], Vec3D(0, 0, 1.7));  // k inner
  EXPECT_EQ(cube.Sites()[3], Vec3D(0, 1.7, 0));
  EXPECT_EQ(cube.Sites()[6], Vec3D(1.7, 0, 0));

  SCOPED_TRACE(Seed());
  StructureGenerator sphere;
  EXPECT_EQ(Init(sphere, "sphere", 10), "Initializing sphere structures...\n");
  // Ten atoms get 40 sites, four each. Their positions are random, so the checks cover what holds
  // for any draw: the radius sqrt(8.5 / (2 pi)) = 1.1631 and coordinates that are not negative.
  ASSERT_EQ(sphere.Sites().size(), 40u);
  for (const Vec3D& s : sphere.Sites()) {
    EXPECT_NEAR(s.norm(), std::sqrt(10 * 0.85 / (2 * kPi)), 1e-12);
    EXPECT_NEAR(s.norm(), 1.1631, 1e-4);
    EXPECT_GE(s.x, 0.0);
    EXPECT_GE(s.y, 0.0);
    EXPECT_GE(s.z, 0.0);
  }

  StructureGenerator incremental;
  EXPECT_EQ(Init(incremental, "incremental seeds.xyz", 5),
            "Initializing incremental structures from [ seeds.xyz ]...\n");
  EXPECT_TRUE(incremental.Sites().empty());
}

TEST(StructureGenerator, TypeTextsThatMatchAForm) {
  // The blank after the keyword may be missing or a tab, and a dimension may carry a plus sign.
  // With eight atoms, cube 2 2 2 is just large enough, since the product may equal the atom count.
  const std::pair<std::string, std::size_t> cases[] = {
      {"plane3 4", 12},  {"plane\t3\t4", 12}, {"plane 3 +4", 12}, {"cube2 2 2", 8},
      {"incremental", 0}, {"incrementalfile", 0},
  };
  for (const auto& [type, sites] : cases) {
    SCOPED_TRACE(type);
    StructureGenerator g;
    Init(g, type, 8);
    EXPECT_EQ(g.Sites().size(), sites);
  }
  StructureGenerator g;
  EXPECT_EQ(Init(g, "incremental", 8), "Initializing incremental structures from [  ]...\n");
}

TEST(StructureGeneratorDeathTest, BadTypesAndDimensionsEndTheRun) {
  struct Case {
    std::string type;
    int n;
    std::string message;
  };
  // The text is case-sensitive and must match to its end. Positive dimensions are checked before
  // the product: plane 0 5 has product 0, below one atom, yet the message is about the dimensions.
  // 100000 * 100000 is beyond 32 bits and still printed exactly, while the largest cube, about
  // 1e28, would overflow 64 bits too and is reported without its product.
  const Case cases[] = {
      {"Line", 3, "Cannot understand the structure type \"Line\"."},
      {"plane 3 4 x", 3, "Cannot understand the structure type \"plane 3 4 x\"."},
      {"plane 3", 3, "Cannot understand the structure type \"plane 3\"."},
      {"line 2", 3, "Cannot understand the structure type \"line 2\"."},
      {"incremental a b", 3, "Cannot understand the structure type \"incremental a b\"."},
      {"", 3, "Cannot understand the structure type \"\"."},
      {"plane 3 3", 12,
       "The product of dimensions of the plane (3*3=9) should be greater or equal to the number "
       "of atoms (12)."},
      {"plane 0 5", 1, "The dimensions of the plane (0, 5) should be positive."},
      {"plane 5 -1", 1, "The dimensions of the plane (5, -1) should be positive."},
      {"cube 2 2 2", 9,
       "The product of dimensions of the cube (2*2*2=8) should be greater or equal to the number "
       "of atoms (9)."},
      {"cube 1 0 1", 1, "The dimensions of the cube (1, 0, 1) should be positive."},
      // Dimensions far beyond memory end the run before anything is built.
      {"plane 100000 100000", 9,
       "The product of dimensions of the plane (100000*100000=10000000000) should not exceed "
       "1000000."},
      {"cube 2147483647 2147483647 2147483647", 9,
       "The product of dimensions of the cube (2147483647*2147483647*2147483647) should not "
       "exceed 1000000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    StructureGenerator g;
    EXPECT_ERROR_EXIT(g.Initialization(c.type, c.n), ErrorLine(c.message));
  }
  StructureGenerator g;
  Init(g, "line", 3);
  EXPECT_ERROR_EXIT(g.Initialization("line", 3),
                    ErrorLine("Class \"StructureGenerator\" has been initialized."));
}

// True when the coordinates are those of distinct sites, atom k on one site each.
bool OnDistinctSites(const std::vector<double>& x, const std::vector<Vec3D>& sites) {
  // Marking used sites makes two atoms on one site fail, as the second finds no free match. Sites
  // are compared with Vec3D's tolerance, not bit for bit.
  std::vector<bool> used(sites.size(), false);
  for (std::size_t k = 0; 3 * k < x.size(); ++k) {
    const Vec3D p(x[3 * k], x[3 * k + 1], x[3 * k + 2]);
    bool found = false;
    for (std::size_t s = 0; s < sites.size() && !found; ++s) {
      if (!used[s] && sites[s] == p) used[s] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

TEST(StructureGenerator, RandomClusterPutsTheFormulaOnShuffledSites) {
  SCOPED_TRACE(Seed());
  StructureGenerator g;
  Init(g, "line", 3);
  const std::vector<Vec3D> line = {{0, 0, 0}, {0, 0, 1.7}, {0, 0, 3.4}};
  std::set<std::vector<double>> seen;
  for (int i = 0; i < 200; ++i) {
    Cluster c;
    c.SetEnergy(-7.0);
    g.RandomCluster({{"H", 2}, {"C", 1}}, c);
    ASSERT_EQ(c.GetN(), 3);
    // C comes first although the formula lists H first.
    EXPECT_EQ(c.GetSymbols(), (std::vector<std::string>{"C", "H", "H"}));
    EXPECT_EQ(c.GetEnergy(), 0.0);
    EXPECT_TRUE(OnDistinctSites(c.GetX(), line));
    seen.insert(c.GetX());
  }
  // 3! = 6. If the orders are equally likely, the chance that 200 draws miss one is about 1e-15.
  EXPECT_EQ(seen.size(), 6u);  // every permutation of three sites turns up
}

TEST(StructureGenerator, RandomClusterShufflesTheSitesInTheOrderOfItsDraws) {
  // The shuffle draws j = rand() mod (i + 1) for i = 1 ... M-1 and swaps
  // sites i and j, on the order the previous call left; the atoms take the
  // first N sites. The reference is the C library's own rand() from the
  // same seed, so another shuffle (another order of draws or swaps, a fresh
  // order per call) does not pass.
  const std::string seed = Seed();
  SCOPED_TRACE(seed);
  const unsigned value = static_cast<unsigned>(std::stoul(seed.substr(5)));
  StructureGenerator g;
  Init(g, "plane 3 3", 5);
  // Copied before the first shuffle; it then carries over from call to call, as the generator's
  // sites do.
  std::vector<Vec3D> expected = g.Sites();
  // Restarts the reference stream at the seed. The loop below and RandomCluster draw in turn, so
  // the test works only if the generator's numbers do not come from this same stream.
  std::srand(value);
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    for (std::size_t i = 1; i < expected.size(); ++i) {
      std::swap(expected[i], expected[static_cast<std::size_t>(std::rand()) % (i + 1)]);
    }
    Cluster c;
    g.RandomCluster({{"H", 4}, {"C", 1}}, c);
    ASSERT_EQ(c.GetX().size(), 15u);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(Vec3D(c.GetX()[3 * k], c.GetX()[3 * k + 1], c.GetX()[3 * k + 2]), expected[k])
          << "atom " << k;
    }
    EXPECT_EQ(g.Sites(), expected);
  }
}

TEST(StructureGeneratorDeathTest, MoreAtomsThanSitesEndTheRun) {
  StructureGenerator g;
  Init(g, "incremental", 9);
  Cluster c;
  EXPECT_ERROR_EXIT(g.RandomCluster({{"C", 2}, {"H", 6}, {"O", 1}}, c),
                    ErrorLine("The number of atoms (9) is larger than that of the coordinates (0) here."));
  EXPECT_ERROR_EXIT(g.OneCluster({{"C", 2}, {"H", 6}, {"O", 1}}, c),
                    ErrorLine("The number of atoms (9) is larger than that of the coordinates (0) here."));
  StructureGenerator none;
  // Zero atoms pass Initialization; the run ends later, when the cluster's size is set to 0.
  Init(none, "line", 0);
  EXPECT_ERROR_EXIT(none.OneCluster({}, c),
                    ErrorLine("Incorrect dimension of X (0): A positive number is required."));
}

// Sample s: atom a at (100 s + a, 10 a, -a), energy s.
Cluster Sample(int s, int atoms) {
  Cluster c;
  c.SetN(atoms);
  c.SetSymbols(std::vector<std::string>(atoms, "Ar"));
  std::vector<double> x;
  for (int a = 0; a < atoms; ++a) {
    x.push_back(100.0 * s + a);
    x.push_back(10.0 * a);
    x.push_back(-1.0 * a);
  }
  c.SetX(x);
  c.SetEnergy(s);
  return c;
}

// True when x is atoms 0..k-1 of centred sample p followed by atoms k.. of centred sample q.
bool IsSplice(const std::vector<double>& x, int samples, int atoms) {
  // Tries each pair of parents and each cut. The cut k stops at atoms - 1, so at least the last
  // atom comes from q; k = 0 is q alone, and p may equal q.
  for (int p = 0; p < samples; ++p) {
    for (int q = 0; q < samples; ++q) {
      Cluster one = Sample(p, atoms), two = Sample(q, atoms);
      one.MoveSC();
      two.MoveSC();
      for (int k = 0; k < atoms; ++k) {
        std::vector<double> child(one.GetX().begin(), one.GetX().begin() + 3 * k);
        child.insert(child.end(), two.GetX().begin() + 3 * k, two.GetX().end());
        bool same = child.size() == x.size();
        for (std::size_t i = 0; same && i < x.size(); ++i) same = std::fabs(child[i] - x[i]) < 1e-9;
        if (same) return true;
      }
    }
  }
  return false;
}

TEST(StructureGenerator, RationClusterSplicesOnlyOnceTenSamplesExist) {
  SCOPED_TRACE(Seed());
  StructureGenerator g;
  Init(g, "line", 4);
  const std::vector<Vec3D> line = {{0, 0, 0}, {0, 0, 1.7}, {0, 0, 3.4}, {0, 0, 5.1}};
  // With nine samples the pool is one short, so RationCluster falls back to the template sites.
  for (int s = 0; s < 9; ++s) g.AddSample(Sample(s, 4));
  Cluster c;
  g.RationCluster({{"Ar", 4}}, c);
  EXPECT_TRUE(OnDistinctSites(c.GetX(), line));

  g.AddSample(Sample(9, 4));
  for (int i = 0; i < 50; ++i) {
    Cluster child;
    child.SetEnergy(3.0);
    g.RationCluster({{"Xe", 1}}, child);  // the formula plays no part in a splice
    EXPECT_EQ(child.GetSymbols(), std::vector<std::string>(4, "Ar"));
    EXPECT_EQ(child.GetEnergy(), 0.0);
    EXPECT_TRUE(IsSplice(child.GetX(), 10, 4));
  }
}

TEST(StructureGenerator, OneClusterSplicesAboutOneInFive) {
  SCOPED_TRACE(Seed());
  StructureGenerator g;
  Init(g, "line", 4);
  for (int s = 0; s < 10; ++s) g.AddSample(Sample(s, 4));
  int splices = 0;
  const int draws = 2000;
  for (int i = 0; i < draws; ++i) {
    Cluster c;
    g.OneCluster({{"Ar", 4}}, c);
    // The parts of a splice come from centred samples: x runs from 100 s to 100 s + 3 with its
    // mean at 100 s + 1.5, so the first x is -1.5.
    if (c.GetX()[0] != 0.0) ++splices;  // template sites all have x = 0, samples do not
  }
  // Binomial(2000, 0.2): mean 400, standard deviation about 18; six of them either side.
  EXPECT_GT(splices, 400 - 108);
  EXPECT_LT(splices, 400 + 108);
}

TEST(StructureGenerator, AddSampleKeepsTheTenLowestAndDropsFailuresFirst) {
  StructureGenerator g;
  Init(g, "line", 1);
  // The highest energy, 10, comes third, so it is kept at first and must go when the eleventh
  // sample, 4, overfills the list.
  const int order[] = {5, 3, 10, 0, 8, 1, 9, 7, 2, 6, 4};
  for (int e : order) g.AddSample(Sample(e, 1));
  ASSERT_EQ(g.Samples().size(), 10u);
  for (const Cluster& c : g.Samples()) EXPECT_LT(c.GetEnergy(), 10.0);

  // NaN energies (failed calculations) are neither lower nor higher than any
  // other; they go first when the list is full, and never break the sort.
  StructureGenerator h;
  Init(h, "line", 1);
  for (int i = 0; i < 40; ++i) {
    Cluster c = Sample(i, 1);
    if (i % 2 == 0) c.SetEnergy(kNaN);
    h.AddSample(c);
    EXPECT_LE(h.Samples().size(), 10u);
  }
  ASSERT_EQ(h.Samples().size(), 10u);
  std::vector<double> kept;
  for (const Cluster& c : h.Samples()) kept.push_back(c.GetEnergy());
  // By i = 9 the list holds five NaNs and five finite energies; 11 to 19 push the NaNs out one by
  // one, and everything from 20 on is dropped at once. The kept energies are also in ascending
  // order.
  EXPECT_EQ(kept, (std::vector<double>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
}

}  // namespace
}  // namespace melliflux
