/*
 * Changes cluster geometries in place, as flat lists of x, y, z per atom, and supplies a
 * compaction term for a relaxation. The surface moves share one scheme: atoms are ranked by
 * coordination, the least bound are picked, and they get a new place in a hollow or in the
 * interior. Their thresholds are multiples of the neighbour distance d that the caller passes, so
 * they work at any length scale. No move evaluates an energy or relaxes the result.
 */
#include "ClusterMoves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "ForceFieldKernels.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

struct Vec {
  double x, y, z;
};

Vec At(const std::vector<double>& c, int i) { return {c[3 * i], c[3 * i + 1], c[3 * i + 2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Add(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec Scale(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Distances are compared as squares throughout, so cutoffs are squared once and no root is taken
// per pair.
double Dist2(const Vec& a, const Vec& b) { return Dot(Sub(a, b), Sub(a, b)); }

// A direction drawn uniformly on the unit sphere.
Vec RandomDirection() {
  // Points of the cube outside the unit ball are thrown away, since scaling them too would favour
  // directions towards the corners. The ball fills about 52 % of the cube, so two draws are enough
  // on average. The lower bound keeps the division away from a vanishing length.
  for (;;) {
    const Vec v{2 * rand01() - 1, 2 * rand01() - 1, 2 * rand01() - 1};
    const double r2 = Dot(v, v);
    if (r2 > 1e-6 && r2 <= 1.0) return Scale(v, 1.0 / std::sqrt(r2));
  }
}

constexpr double kBond = ClusterMoves::kBond;
// A site that an atom approaches closer than this many neighbour distances
// is taken.
constexpr double kCrowded = 0.8;

// The best vacant hollow among the atoms marked present, or false when the
// present atoms form no triangle with a free side.
bool BestVacantSite(const std::vector<double>& x, const std::vector<char>& present, double d,
                    Vec& site) {
  const int n = static_cast<int>(x.size() / 3);
  const double bond2 = kBond * kBond * d * d;
  const double crowded2 = kCrowded * kCrowded * d * d;
  // Atoms that can touch a site next to atom i lie within a bond plus a
  // neighbour distance of it.
  const double reach2 = (kBond + 1.2) * (kBond + 1.2) * d * d;
  // Bonded pairs build the triangles; the wider near lists serve the crowding test and the score.
  // Both are symmetric and hold present atoms only.
  std::vector<std::vector<int>> bonded(n), near(n);
  for (int i = 0; i < n; ++i) {
    if (!present[i]) continue;
    for (int j = i + 1; j < n; ++j) {
      if (!present[j]) continue;
      const double r2 = Dist2(At(x, i), At(x, j));
      if (r2 < reach2) {
        near[i].push_back(j);
        near[j].push_back(i);
        if (r2 < bond2) {
          bonded[i].push_back(j);
          bonded[j].push_back(i);
        }
      }
    }
  }
  // Starting at -1 lets a site with score 0 win, and a value still negative at the end means that
  // no free site was found.
  int bestScore = -1;
  int ties = 0;
  for (int i = 0; i < n; ++i) {
    const std::vector<int>& bi = bonded[i];
    for (std::size_t a = 0; a < bi.size(); ++a) {
      const int j = bi[a];
      // The bonded lists are in ascending order, so each triangle is met once, as i < j < k: atoms
      // 2, 5 and 7 are handled from atom 2 only.
      if (j < i) continue;
      for (std::size_t b = a + 1; b < bi.size(); ++b) {
        const int k = bi[b];
        if (k < i || std::find(bonded[j].begin(), bonded[j].end(), k) == bonded[j].end()) {
          continue;
        }
        const Vec pi = At(x, i), pj = At(x, j), pk = At(x, k);
        const Vec centre = Scale(Add(Add(pi, pj), pk), 1.0 / 3.0);
        Vec normal = Cross(Sub(pj, pi), Sub(pk, pi));
        const double length = std::sqrt(Dot(normal, normal));
        // Three atoms in a line have no normal; written this way the test also skips NaN.
        if (!(length > 0.0)) continue;
        normal = Scale(normal, 1.0 / length);
        const double r2 = (Dist2(centre, pi) + Dist2(centre, pj) + Dist2(centre, pk)) / 3.0;
        // Places the site about d from the corners. For an equilateral triangle of side d, r2 is
        // d*d/3 and h is about 0.816 d, which makes each corner distance exactly d. The floor of
        // d/2 takes over once the sides exceed 1.5 d, where the difference would shrink and then
        // turn negative.
        const double h = std::sqrt(std::max(d * d - r2, 0.25 * d * d));
        for (const double side : {1.0, -1.0}) {
          const Vec s = Add(centre, Scale(normal, side * h));
          // The score counts atoms within a bond of the site. Atom i is not in its own near list,
          // so it is left out for every site.
          int score = 0;
          bool free = true;
          for (const int m : near[i]) {
            const double q2 = Dist2(s, At(x, m));
            if (q2 < crowded2) {
              free = false;
              break;
            }
            if (q2 < bond2) ++score;
          }
          if (!free) continue;
          // Ties go to a uniformly drawn one of the equal sites.
          if (score > bestScore) {
            bestScore = score;
            // ties counts the equal sites met so far. The second replaces the first with chance
            // 1/2 and the third replaces the holder with chance 1/3, so each of three ends up
            // chosen with chance 1/3.
            ties = 1;
            site = s;
          } else if (score == bestScore && rand01() * ++ties < 1.0) {
            site = s;
          }
        }
      }
    }
  }
  return bestScore >= 0;
}

}  // namespace

double ClusterMoves::NeighbourDistance(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size() / 3);
  // Zero tells that there is no distance to measure; both surface moves leave the cluster alone
  // for such a d.
  if (n < 2) return 0.0;
  std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double r2 = Dist2(At(x, i), At(x, j));
      nearest[i] = std::min(nearest[i], r2);
      nearest[j] = std::min(nearest[j], r2);
    }
  }
  // Taking the median of the nearest distances keeps a few stray atoms from stretching the result.
  // An even count gives the upper middle: squares 1, 1, 4, 9 give 4, so the distance is 2.
  std::nth_element(nearest.begin(), nearest.begin() + n / 2, nearest.end());
  return std::sqrt(nearest[n / 2]);
}

std::vector<int> ClusterMoves::Coordination(const std::vector<double>& x, double cutoff) {
  const int n = static_cast<int>(x.size() / 3);
  std::vector<int> count(n, 0);
  const double c2 = cutoff * cutoff;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (Dist2(At(x, i), At(x, j)) < c2) {
        ++count[i];
        ++count[j];
      }
    }
  }
  return count;
}

void ClusterMoves::RelocateSurfaceAtoms(std::vector<double>& x, int count, double d) {
  const int n = static_cast<int>(x.size() / 3);
  // At least three atoms stay in place, the fewest that form a triangle. With 5 atoms a request
  // for 4 becomes 2, and with 3 or fewer nothing moves.
  count = std::min(count, n - 3);
  if (count < 1 || !(d > 0.0)) return;
  // The least coordinated first; a random key breaks ties.
  const std::vector<int> coordination = Coordination(x, kBond * d);
  std::vector<double> key(n);
  // The random part stays below one whole neighbour, so it orders equal counts only: an atom with
  // 3 neighbours still comes before one with 4.
  for (int i = 0; i < n; ++i) key[i] = coordination[i] + 0.5 * rand01();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + count, order.end(),
                    [&key](int a, int b) { return key[a] < key[b]; });

  std::vector<char> present(n, 1);
  // All chosen atoms are taken out before the first is placed, so their old positions neither
  // block a site nor add to its score.
  for (int m = 0; m < count; ++m) present[order[m]] = 0;
  for (int m = 0; m < count; ++m) {
    const int atom = order[m];
    Vec site{};
    if (!BestVacantSite(x, present, d, site)) {
      // No hollow left: the atom goes next to a random present one.
      int host = static_cast<int>(rand01() * n);
      while (!present[host]) host = (host + 1) % n;
      site = Add(At(x, host), Scale(RandomDirection(), d));
    }
    x[3 * atom] = site.x;
    x[3 * atom + 1] = site.y;
    x[3 * atom + 2] = site.z;
    // The placed atom counts from now on, so the next one can settle against it.
    present[atom] = 1;
  }
}

void ClusterMoves::MoveSurfaceAtomInside(std::vector<double>& x, double d, double radius) {
  const int n = static_cast<int>(x.size() / 3);
  if (n < 2 || !(d > 0.0)) return;
  const std::vector<int> coordination = Coordination(x, kBond * d);
  int atom = 0;
  double low = std::numeric_limits<double>::infinity();
  Vec centre{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    centre = Add(centre, At(x, i));
    const double key = coordination[i] + 0.5 * rand01();
    if (key < low) {
      low = key;
      atom = i;
    }
  }
  centre = Scale(centre, 1.0 / n);
  // The cube root spreads the points evenly over the ball's volume: a draw of 0.125 gives half the
  // radius, and the inner half holds one eighth of the volume. The distance to other atoms is not
  // tested.
  const Vec p = Add(centre, Scale(RandomDirection(), radius * std::cbrt(rand01())));
  x[3 * atom] = p.x;
  x[3 * atom + 1] = p.y;
  x[3 * atom + 2] = p.z;
}

void ClusterMoves::DisplaceAtoms(std::vector<double>& x, int count, double step) {
  const int n = static_cast<int>(x.size() / 3);
  std::vector<int> atoms(n);
  std::iota(atoms.begin(), atoms.end(), 0);
  count = std::clamp(count, 0, n);
  // A partial Fisher-Yates shuffle draws the atoms without repetition.
  for (int m = 0; m < count; ++m) {
    const int pick = m + static_cast<int>(rand01() * (n - m));
    // The bound matters if rand01 returns 1: with n = 5 and m = 2 the pick would be 5, one past
    // the end, and becomes 4.
    std::swap(atoms[m], atoms[std::min(pick, n - 1)]);
    for (int k = 0; k < 3; ++k) x[3 * atoms[m] + k] += (2 * rand01() - 1) * step;
  }
}

double ClusterMoves::AddCompaction(const std::vector<double>& x, double weight,
                                  std::vector<double>& g) {
  using kernels::Lanes;
  static const kernels::PairRows<0> kNoConstants;
  // One buffer per thread is kept between calls, which saves an allocation each time and lets
  // relaxations run in parallel.
  thread_local std::vector<double> pull;
  const int n = static_cast<int>(x.size() / 3);
  pull.resize(x.size());
  double sum = 0.0;
  // The relaxation's hot path beside the force field itself: the vector
  // kernel of the pair potentials, with weight * r per pair and dE/dr / r =
  // weight / r (none for atoms on top of each other, whose pull has no
  // direction).
  kernels::PairSum<true>(
      x, n, kNoConstants, weight,
      [](const Lanes& r2, const Lanes*, Lanes& e, Lanes& h) {
        e = kernels::SqrtLanes(r2);
        h = kernels::Keep(r2 > 0.0, 1.0 / e);
        return kernels::LaneMask{};
      },
      sum, pull);
  // The pull is added to what g already holds, so the caller's own gradient stays in it.
  for (std::size_t k = 0; k < g.size() && k < pull.size(); ++k) g[k] += pull[k];
  // The kernel sums plain distances, so the weight is applied here: three atoms at mutual distance
  // 1 with weight 0.5 give 1.5.
  return weight * sum;
}

}  // namespace melliflux
