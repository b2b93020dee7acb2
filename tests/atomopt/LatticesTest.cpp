#include "Lattices.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ForceField.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace melliflux {
namespace {

constexpr double kTol = 1e-9;
const double kPhi = (1.0 + std::sqrt(5.0)) / 2.0;
const double kPi = std::acos(-1.0);
// Longest shake a point can get: each coordinate moves by less than 0.5.
const double kJitter = 0.5 * std::sqrt(3.0);

double Norm(const Vec3D& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
double Distance(const Vec3D& a, const Vec3D& b) {
  return Norm({a.x - b.x, a.y - b.y, a.z - b.z});
}

double MinPairDistance(const std::vector<Vec3D>& p) {
  double best = 1e300;
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = i + 1; j < p.size(); ++j) best = std::min(best, Distance(p[i], p[j]));
  return best;
}

std::vector<Vec3D> ToPoints(const std::vector<double>& c) {
  std::vector<Vec3D> p;
  for (std::size_t i = 0; i + 2 < c.size(); i += 3) p.push_back({c[i], c[i + 1], c[i + 2]});
  return p;
}

// Seeds both generators the wrappers draw from; the seed is printed so that a
// failure can be replayed.
unsigned SeedGenerators() {
  const unsigned seed = static_cast<unsigned>(std::time(nullptr));
  seedgenerators(seed);
  std::printf("lattice test seed %u\n", seed);
  return seed;
}

using Generator = void (*)(int, std::vector<Vec3D>&, double);

// A regular polyhedron described from geometry (edge 1), independently of the
// generator under test.
struct Polyhedron {
  const char* name;
  Generator generate;
  int corners;
  int degree;       // edges meeting at a corner
  int faces;
  int faceCorners;  // 3, or 5 for the pentagons cut into five triangles
  double circumradius;
  double inradius;
  std::vector<int> totals;  // complete-shell site totals, centre included
};

// Corner-to-centre distance of a regular pentagon of edge 1.
const double kPentagonRadius = 1.0 / (2.0 * std::sin(kPi / 5.0));

const std::vector<Polyhedron>& Polyhedra() {
  static const std::vector<Polyhedron> table = {
      {"Tetrahedron", TetrahedronLattice, 4, 3, 4, 3, std::sqrt(6.0) / 4.0,
       std::sqrt(6.0) / 12.0, {1, 5, 15, 35, 69}},
      {"Octahedron",
       [](int M, std::vector<Vec3D>& p, double x) { OctahedronLattice(M, x, p); }, 6, 4, 8, 3,
       std::sqrt(2.0) / 2.0, std::sqrt(6.0) / 6.0, {1, 7, 25, 63, 129}},
      {"Icosahedron", IcosahedronLattice, 12, 5, 20, 3, std::sin(2.0 * kPi / 5.0),
       kPhi * kPhi / (2.0 * std::sqrt(3.0)), {1, 13, 55, 147, 309}},
      {"Dodecahedron", DodecahedronLattice, 20, 3, 12, 5, std::sqrt(3.0) * kPhi / 2.0,
       0.5 * std::sqrt(2.5 + 5.5 / std::sqrt(5.0)), {1, 33, 155, 427}},
  };
  return table;
}

void PrintTo(const Polyhedron& p, std::ostream* os) { *os << p.name; }

class PolyhedronShells : public ::testing::TestWithParam<Polyhedron> {};

// Index of the site of shell within kTol of p, or -1.
int FindSite(const std::vector<Vec3D>& shell, const Vec3D& p) {
  for (std::size_t i = 0; i < shell.size(); ++i)
    if (Distance(shell[i], p) < kTol) return static_cast<int>(i);
  return -1;
}

// Marks the sites of the triangular grid with k intervals on triangle (a, b, c);
// every grid point must be a site of the shell.
void MarkGrid(const std::vector<Vec3D>& shell, const Vec3D& a, const Vec3D& b, const Vec3D& c,
              int k, std::vector<bool>& marked) {
  for (int i = 0; i <= k; ++i) {
    for (int j = 0; i + j <= k; ++j) {
      const double u = double(i) / k, v = double(j) / k;
      const Vec3D p{a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
                    a.z + u * (b.z - a.z) + v * (c.z - a.z)};
      const int at = FindSite(shell, p);
      ASSERT_GE(at, 0) << "grid point " << i << "," << j << " missing";
      marked[at] = true;
    }
  }
}

TEST_P(PolyhedronShells, CompleteShellIsTheGridOnTheSurfaceOfItsPolyhedron) {
  const Polyhedron& poly = GetParam();
  const double x = 1.3;
  std::vector<Vec3D> sites;
  poly.generate(poly.totals.back(), sites, x);
  ASSERT_EQ(static_cast<int>(sites.size()), poly.totals.back());
  EXPECT_EQ(Norm(sites[0]), 0.0);

  for (std::size_t k = 1; k < poly.totals.size(); ++k) {
    SCOPED_TRACE("shell " + std::to_string(k));
    const std::vector<Vec3D> shell(sites.begin() + poly.totals[k - 1],
                                   sites.begin() + poly.totals[k]);
    const double edge = k * x;
    const double outer = poly.circumradius * edge, inner = poly.inradius * edge;

    // On the surface: between the insphere and the circumsphere, the corners
    // at the circumsphere forming the polyhedron with edge k*x.
    std::vector<Vec3D> corners;
    Vec3D centroid{0, 0, 0};
    for (const Vec3D& p : shell) {
      ASSERT_GT(Norm(p), inner - kTol);
      ASSERT_LT(Norm(p), outer + kTol);
      if (Norm(p) > outer - kTol) corners.push_back(p);
      centroid = {centroid.x + p.x, centroid.y + p.y, centroid.z + p.z};
    }
    EXPECT_LT(Norm(centroid) / shell.size(), kTol);
    ASSERT_EQ(static_cast<int>(corners.size()), poly.corners);
    for (const Vec3D& c : corners) {
      int neighbours = 0;
      for (const Vec3D& d : corners) {
        if (&c == &d) continue;
        ASSERT_GT(Distance(c, d), edge - kTol);
        if (Distance(c, d) < edge + kTol) ++neighbours;
      }
      EXPECT_EQ(neighbours, poly.degree);
    }
    const auto adjacent = [&](const Vec3D& a, const Vec3D& b) {
      return std::fabs(Distance(a, b) - edge) < kTol;
    };

    // Every grid point of every face is a site, and nothing else is.
    std::vector<bool> marked(shell.size(), false);
    int faces = 0;
    if (poly.faceCorners == 3) {
      for (std::size_t a = 0; a < corners.size(); ++a)
        for (std::size_t b = a + 1; b < corners.size(); ++b)
          for (std::size_t c = b + 1; c < corners.size(); ++c)
            if (adjacent(corners[a], corners[b]) && adjacent(corners[b], corners[c]) &&
                adjacent(corners[a], corners[c])) {
              ++faces;
              MarkGrid(shell, corners[a], corners[b], corners[c], static_cast<int>(k), marked);
            }
    } else {
      // Pentagon centres lie on the insphere; each pentagon's corners are the
      // five corners at the pentagon's radius from its centre.
      for (const Vec3D& centre : shell) {
        if (Norm(centre) > inner + kTol) continue;
        ++faces;
        std::vector<Vec3D> ring;
        for (const Vec3D& c : corners)
          if (std::fabs(Distance(c, centre) - kPentagonRadius * edge) < kTol) ring.push_back(c);
        ASSERT_EQ(ring.size(), 5u);
        for (std::size_t a = 0; a < ring.size(); ++a)
          for (std::size_t b = a + 1; b < ring.size(); ++b)
            if (adjacent(ring[a], ring[b]))
              MarkGrid(shell, ring[a], ring[b], centre, static_cast<int>(k), marked);
      }
    }
    EXPECT_EQ(faces, poly.faces);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), false), 0);

    // No site twice; neighbours are x apart along the edges (for the
    // dodecahedron the centre-to-corner steps of 0.8507x are the closest).
    const double closest = poly.faceCorners == 3 ? x : kPentagonRadius * x;
    EXPECT_NEAR(MinPairDistance(shell), closest, kTol);
  }
}

TEST_P(PolyhedronShells, FewerSitesAreThePrefixOfTheCompleteList) {
  const Polyhedron& poly = GetParam();
  std::vector<Vec3D> all;
  poly.generate(poly.totals.back(), all, 0.9);
  std::vector<int> counts = {0, 1, 2, poly.totals[1] - 1, poly.totals[2] + 3,
                             poly.totals.back() - 1};
  for (int M : counts) {
    SCOPED_TRACE("M = " + std::to_string(M));
    std::vector<Vec3D> points(7, Vec3D{5, 5, 5});
    poly.generate(M, points, 0.9);
    ASSERT_EQ(static_cast<int>(points.size()), M);
    for (int i = 0; i < M; ++i) {
      EXPECT_EQ(points[i].x, all[i].x);
      EXPECT_EQ(points[i].y, all[i].y);
      EXPECT_EQ(points[i].z, all[i].z);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lattices, PolyhedronShells, ::testing::ValuesIn(Polyhedra()),
                         [](const ::testing::TestParamInfo<Polyhedron>& info) {
                           return std::string(info.param.name);
                         });

TEST(CubicLattice, ShellsAreCubeSurfacesOfTheSimpleCubicGrid) {
  const double x = 1.3;
  std::vector<Vec3D> sites(3, Vec3D{1, 1, 1});
  FaceCenteredCubicLattice(512, sites, x);
  ASSERT_EQ(sites.size(), 512u);
  for (int c = 0; c <= 3; ++c) {
    SCOPED_TRACE("shell " + std::to_string(c));
    const int begin = 8 * c * c * c, end = 8 * (c + 1) * (c + 1) * (c + 1);
    const double h = (c + 0.5) * x;
    Vec3D centroid{0, 0, 0};
    for (int i = begin; i < end; ++i) {
      const Vec3D& p = sites[i];
      int onSurface = 0;
      for (double v : {p.x, p.y, p.z}) {
        // On the grid of half-integer multiples of x, inside the cube.
        const double steps = v / x - 0.5;
        ASSERT_NEAR(steps, std::round(steps), kTol);
        ASSERT_LT(std::fabs(v), h + kTol);
        if (std::fabs(v) > h - kTol) ++onSurface;
      }
      // Face interiors (24c^2 sites), then edge interiors (24c), then corners.
      const int expected = i - begin < 24 * c * c ? 1 : (i - begin < 24 * c * c + 24 * c ? 2 : 3);
      ASSERT_EQ(onSurface, expected) << "site " << i;
      centroid = {centroid.x + p.x, centroid.y + p.y, centroid.z + p.z};
    }
    EXPECT_LT(Norm(centroid), kTol);
  }
  // Distinct sites of the grid, so each shell is its whole cube surface; the
  // grid lines are x apart.
  EXPECT_NEAR(MinPairDistance(sites), x, kTol);
}

TEST(CubicLattice, StopsInsideAShell) {
  std::vector<Vec3D> all, part;
  FaceCenteredCubicLattice(216, all, 2.0);
  for (int M : {0, 1, 7, 8, 9, 100}) {
    FaceCenteredCubicLattice(M, part, 2.0);
    ASSERT_EQ(static_cast<int>(part.size()), M);
    for (int i = 0; i < M; ++i) EXPECT_EQ(Distance(part[i], all[i]), 0.0);
  }
}

struct Wrapper {
  const char* name;
  void (*random)(int, double, std::vector<double>&);
  int (*siteCount)(int);
  std::vector<int> sequence;
  bool polyhedral;
};

const std::vector<Wrapper>& Wrappers() {
  static const std::vector<Wrapper> table = {
      {"Tetrahedron", RandomTetrahedronLattice, RandomTetrahedronLatticeSiteCount,
       {1, 5, 15, 35, 61, 101, 147, 211}, true},
      {"Icosahedron", RandomIcosahedronLattice, RandomIcosahedronLatticeSiteCount,
       {1, 13, 55, 147, 269, 461, 683, 995}, true},
      {"Dodecahedron", RandomDodecahedronLattice, RandomDodecahedronLatticeSiteCount,
       {1, 25, 139, 403, 757, 1321, 1975, 2899}, true},
      {"Octahedron", RandomOctahedronLattice, RandomOctahedronLatticeSiteCount,
       {1, 7, 25, 63, 113, 191, 281, 407}, true},
      {"Cube", RandomFaceCenteredCubicLattice, RandomFaceCenteredCubicLatticeSiteCount,
       {8, 64, 216, 512, 1000}, false},
  };
  return table;
}

void PrintTo(const Wrapper& w, std::ostream* os) { *os << w.name; }

class RandomWrappers : public ::testing::TestWithParam<Wrapper> {};

TEST_P(RandomWrappers, SiteCountIsTheFirstSequenceValueNotBelowN) {
  const Wrapper& w = GetParam();
  EXPECT_EQ(w.siteCount(0), w.sequence[0]);
  EXPECT_EQ(w.siteCount(1), w.sequence[0]);
  for (std::size_t i = 1; i < w.sequence.size(); ++i) {
    const int previous = w.sequence[i - 1], value = w.sequence[i];
    EXPECT_EQ(w.siteCount(previous), previous);
    EXPECT_EQ(w.siteCount(previous + 1), value);
    EXPECT_EQ(w.siteCount(value - 1), value);
    EXPECT_EQ(w.siteCount(value), value);
  }
}

TEST_P(RandomWrappers, SiteCountNearTheIntLimitIsExactOrEndsTheRun) {
  // Up to the largest atom count a run takes, the count fits in int and is
  // the sequence's next value; beyond it (where the shell sums overflow int)
  // the run ends instead of looping on a wrapped sum.
  const Wrapper& w = GetParam();
  const int largest = kMaxAtoms;
  const int m = w.siteCount(largest);
  EXPECT_GE(m, largest);
  EXPECT_LT(m - largest, 4000000);
  EXPECT_ERROR_EXIT(w.siteCount(INT_MAX),
                    "The number of atoms \\(2147483647\\) is too large for a seed lattice\\.");
}

TEST_P(RandomWrappers, ReplacesCoordinatesWithNDistinctSites) {
  const Wrapper& w = GetParam();
  SeedGenerators();
  const double x = 100.0;
  for (int N : {1, 2, 13, 14, 30}) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<double> coordinates(7, 123.0);
    w.random(N, x, coordinates);
    ASSERT_EQ(coordinates.size(), 3u * N);
    // Sites of a lattice this coarse stay apart whatever the shake.
    if (N > 1) {
      EXPECT_GT(MinPairDistance(ToPoints(coordinates)), 0.6 * x - 2 * kJitter);
    }
  }
}

TEST_P(RandomWrappers, SingleAtomIsTheCentreOrACubeCorner) {
  const Wrapper& w = GetParam();
  SeedGenerators();
  const double x = 100.0;
  std::vector<double> c;
  for (int run = 0; run < 50; ++run) {
    w.random(1, x, c);
    ASSERT_EQ(c.size(), 3u);
    if (w.polyhedral) {
      for (double v : c) {
        EXPECT_GE(v, -0.5);
        EXPECT_LT(v, 0.5);
      }
    } else {
      EXPECT_NEAR(Norm({c[0], c[1], c[2]}), 0.5 * std::sqrt(3.0) * x, kJitter);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lattices, RandomWrappers, ::testing::ValuesIn(Wrappers()),
                         [](const ::testing::TestParamInfo<Wrapper>& info) {
                           return std::string(info.param.name);
                         });

// 13 points forming a centred icosahedron of edge x, each within the shake.
void ExpectShakenMackayIcosahedron(const std::vector<Vec3D>& p, double x) {
  ASSERT_EQ(p.size(), 13u);
  const double radius = std::sin(2.0 * kPi / 5.0) * x;
  std::vector<Vec3D> outer;
  for (const Vec3D& q : p) {
    if (Norm(q) < kJitter) continue;
    EXPECT_NEAR(Norm(q), radius, kJitter);
    outer.push_back(q);
  }
  ASSERT_EQ(outer.size(), 12u);
  for (const Vec3D& a : outer) {
    int neighbours = 0;
    for (const Vec3D& b : outer) {
      if (&a == &b) continue;
      const double d = Distance(a, b);
      if (std::fabs(d - x) < 2 * kJitter) {
        ++neighbours;
      } else {
        EXPECT_GT(d, kPhi * x - 2 * kJitter);
      }
    }
    EXPECT_EQ(neighbours, 5);
  }
}

TEST(RandomIcosahedronLattice, ThirteenAtomsAreTheWholeMackayIcosahedron) {
  SeedGenerators();
  std::vector<double> c;
  for (int run = 0; run < 20; ++run) {
    RandomIcosahedronLattice(13, 100.0, c);
    ExpectShakenMackayIcosahedron(ToPoints(c), 100.0);
  }
}

TEST(RandomIcosahedronLattice, FourteenAtomsComeFromTwoShells) {
  SeedGenerators();
  const double x = 100.0;
  // Centre, first shell, second-shell edge midpoints and corners.
  const double radius = std::sin(2.0 * kPi / 5.0) * x;
  const double midpoint = kPhi * x;  // edge midpoint of shell 2, i.e. 2x * 0.809
  const std::vector<double> radii = {0.0, radius, midpoint, 2.0 * radius};
  std::vector<double> c;
  for (int run = 0; run < 20; ++run) {
    RandomIcosahedronLattice(14, x, c);
    int secondShell = 0;
    for (const Vec3D& p : ToPoints(c)) {
      const double r = Norm(p);
      const bool onLattice = std::any_of(radii.begin(), radii.end(),
                                         [&](double s) { return std::fabs(r - s) < kJitter; });
      EXPECT_TRUE(onLattice) << "radius " << r;
      if (r > midpoint - kJitter) ++secondShell;
    }
    // Only 13 sites lie inside the second shell.
    EXPECT_GE(secondShell, 1);
  }
}

TEST(RandomIcosahedronLattice, PicksSitesUniformly) {
  SeedGenerators();
  const double x = 100.0;
  const int runs = 2000;
  int centre = 0, secondShell = 0;
  std::vector<double> c;
  for (int run = 0; run < runs; ++run) {
    RandomIcosahedronLattice(14, x, c);
    for (const Vec3D& p : ToPoints(c)) {
      if (Norm(p) < kJitter) ++centre;
      if (Norm(p) > kPhi * x - kJitter) ++secondShell;
    }
  }
  // 42 of the 55 sites are in the second shell and 1 is the centre. Standard
  // deviations of the fractions are about 0.0022 and 0.0007; bounds are 9 and 7.
  const double points = 14.0 * runs;
  EXPECT_NEAR(secondShell / points, 42.0 / 55.0, 0.02);
  EXPECT_NEAR(centre / points, 1.0 / 55.0, 0.005);
}

TEST(RandomTetrahedronLattice, ThirtyAtomsComeFromTheCompleteThirdShell) {
  SeedGenerators();
  const double x = 100.0;
  EXPECT_EQ(RandomTetrahedronLatticeSiteCount(30), 35);
  std::vector<Vec3D> lattice;
  TetrahedronLattice(35, lattice, x);
  std::vector<double> c;
  for (int run = 0; run < 10; ++run) {
    RandomTetrahedronLattice(30, x, c);
    ASSERT_EQ(c.size(), 90u);
    const std::vector<Vec3D> p = ToPoints(c);
    for (const Vec3D& q : p) {
      const bool onLattice = std::any_of(lattice.begin(), lattice.end(), [&](const Vec3D& s) {
        return std::fabs(Norm(q) - Norm(s)) < kJitter;
      });
      EXPECT_TRUE(onLattice) << "radius " << Norm(q);
    }
    // 30 distinct sites: more than the 15 of two shells.
    EXPECT_GT(MinPairDistance(p), 0.6 * x - 2 * kJitter);
  }
}

TEST(RandomIcosahedronLattice, ConcurrentCallsEachGiveAWholeIcosahedron) {
  SeedGenerators();
  const int calls = 200;
  std::vector<std::vector<double>> results(calls);
#pragma omp parallel for num_threads(2) schedule(static)
  for (int i = 0; i < calls; ++i) RandomIcosahedronLattice(13, 100.0, results[i]);
  for (const std::vector<double>& c : results) ExpectShakenMackayIcosahedron(ToPoints(c), 100.0);
}

struct RotationCase {
  double a, b, c;
  Vec3D from, to;
};

TEST(RotateLattice, TurnsAboutXThenYThenZ) {
  const double q = kPi / 2.0;
  const RotationCase cases[] = {
      {q, 0, 0, {0, 1, 0}, {0, 0, -1}}, {q, 0, 0, {0, 0, 1}, {0, 1, 0}},
      {0, q, 0, {1, 0, 0}, {0, 0, -1}}, {0, q, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 0, q, {1, 0, 0}, {0, -1, 0}}, {0, 0, q, {0, 1, 0}, {1, 0, 0}},
      // Order matters: x before y, y before z.
      {q, q, 0, {0, 1, 0}, {-1, 0, 0}}, {0, q, q, {0, 0, 1}, {0, -1, 0}},
      {kPi, 0, 0, {1, 2, 3}, {1, -2, -3}},
  };
  for (const RotationCase& t : cases) {
    std::vector<Vec3D> p = {t.from};
    RotateLattice(t.a, t.b, t.c, p);
    EXPECT_NEAR(p[0].x, t.to.x, 1e-12);
    EXPECT_NEAR(p[0].y, t.to.y, 1e-12);
    EXPECT_NEAR(p[0].z, t.to.z, 1e-12);
  }
}

TEST(RotateLattice, IsAProperRotation) {
  SeedGenerators();
  std::vector<Vec3D> shape;
  IcosahedronLattice(55, shape, 1.7);
  for (int run = 0; run < 20; ++run) {
    const double a = 6.3 * rand01(), b = 6.3 * rand01(), c = 6.3 * rand01();
    std::vector<Vec3D> turned = shape;
    RotateLattice(a, b, c, turned);
    for (std::size_t i = 0; i < shape.size(); ++i) {
      EXPECT_NEAR(Norm(turned[i]), Norm(shape[i]), 1e-12);
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_NEAR(Distance(turned[i], turned[j]), Distance(shape[i], shape[j]), 1e-12);
    }
    std::vector<Vec3D> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    RotateLattice(a, b, c, axes);
    const Vec3D& u = axes[0];
    const Vec3D& v = axes[1];
    const Vec3D& w = axes[2];
    const double handedness = (u.y * v.z - u.z * v.y) * w.x + (u.z * v.x - u.x * v.z) * w.y +
                              (u.x * v.y - u.y * v.x) * w.z;
    EXPECT_NEAR(handedness, 1.0, 1e-12);
  }
}

TEST(RotationLattice, RotatesThenShakesEachCoordinateByRand01MinusHalf) {
  const unsigned seed = SeedGenerators();
  std::vector<Vec3D> shape;
  DodecahedronLattice(40, shape, 1.4);
  std::vector<Vec3D> turned = shape;
  RotateLattice(0.3, 1.1, 2.5, turned);

  rng.seed(seed);
  std::vector<Vec3D> shaken = shape;
  RotationLattice(0.3, 1.1, 2.5, shaken);

  // The shake is drawn point by point in the order x, y, z.
  rng.seed(seed);
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const double dx = shaken[i].x - turned[i].x;
    const double dy = shaken[i].y - turned[i].y;
    const double dz = shaken[i].z - turned[i].z;
    for (double d : {dx, dy, dz}) {
      EXPECT_GE(d, -0.5 - 1e-12);
      EXPECT_LT(d, 0.5 + 1e-12);
    }
    EXPECT_NEAR(dx, rand01() - 0.5, 1e-12);
    EXPECT_NEAR(dy, rand01() - 0.5, 1e-12);
    EXPECT_NEAR(dz, rand01() - 0.5, 1e-12);
  }
}

}  // namespace
}  // namespace melliflux
