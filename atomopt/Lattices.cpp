#include "Lattices.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <utility>

#include "RunStatus.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

constexpr double kTwoPi = 6.28318530718;

Vec3D Sub(const Vec3D& a, const Vec3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3D Scale(const Vec3D& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3D Cross(const Vec3D& a, const Vec3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Corners and sides of a grid triangle that an earlier triangle already covers.
enum : unsigned {
  kCornerA = 1u,
  kCornerB = 2u,
  kCornerC = 4u,
  kSideAB = 8u,
  kSideBC = 16u,
  kSideCA = 32u
};

// Rows run from side ab towards corner c.
struct Triangle {
  int a, b, c;
  unsigned covered;
};

// A polyhedron of edge 1 cut into grid triangles; a shell is this surface
// scaled by k, with k grid intervals along every triangle side.
struct Surface {
  std::vector<Vec3D> vertex;
  std::vector<Triangle> triangle;
};

// The faces of the convex hull of v, each with its corners in cyclic order.
std::vector<std::vector<int>> HullFaces(const std::vector<Vec3D>& v) {
  const double eps = 1e-9;
  const int n = static_cast<int>(v.size());
  std::vector<std::vector<int>> faces;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      for (int l = j + 1; l < n; ++l) {
        Vec3D normal = Cross(Sub(v[j], v[i]), Sub(v[l], v[i]));
        const double length = std::sqrt(Dot(normal, normal));
        if (length < eps) continue;
        normal = Scale(normal, 1.0 / length);
        double d = Dot(normal, v[i]);
        if (d < 0) {
          normal = Scale(normal, -1.0);
          d = -d;
        }
        std::vector<int> on;
        bool supporting = true;
        for (int m = 0; m < n && supporting; ++m) {
          const double height = Dot(normal, v[m]) - d;
          if (height > eps) supporting = false;
          else if (height > -eps) on.push_back(m);
        }
        // Each face is met once per triple of its corners; keep the first.
        if (!supporting || on[0] != i || on[1] != j || on[2] != l) continue;
        Vec3D centre{0, 0, 0};
        for (int m : on) centre = {centre.x + v[m].x, centre.y + v[m].y, centre.z + v[m].z};
        centre = Scale(centre, 1.0 / static_cast<double>(on.size()));
        const Vec3D u = Sub(v[on[0]], centre);
        const Vec3D w = Cross(normal, u);
        std::sort(on.begin(), on.end(), [&](int p, int q) {
          const Vec3D dp = Sub(v[p], centre), dq = Sub(v[q], centre);
          return std::atan2(Dot(dp, w), Dot(dp, u)) < std::atan2(Dot(dq, w), Dot(dq, u));
        });
        faces.push_back(on);
      }
    }
  }
  return faces;
}

// Triangular faces are grid triangles as they are; larger faces are cut into
// triangles joining their centre to each side.
Surface MakeSurface(std::vector<Vec3D> vertex, double toUnitEdge) {
  for (Vec3D& p : vertex) p = Scale(p, toUnitEdge);
  Surface s;
  s.vertex = vertex;
  for (const std::vector<int>& face : HullFaces(vertex)) {
    const int n = static_cast<int>(face.size());
    if (n == 3) {
      s.triangle.push_back({face[0], face[1], face[2], 0u});
      continue;
    }
    Vec3D centre{0, 0, 0};
    for (int m : face) {
      centre = {centre.x + vertex[m].x, centre.y + vertex[m].y, centre.z + vertex[m].z};
    }
    s.vertex.push_back(Scale(centre, 1.0 / n));
    const int c = static_cast<int>(s.vertex.size()) - 1;
    for (int i = 0; i < n; ++i) s.triangle.push_back({face[i], face[(i + 1) % n], c, 0u});
  }
  std::vector<bool> cornerSeen(s.vertex.size(), false);
  std::set<std::pair<int, int>> sideSeen;
  const auto side = [](int p, int q) { return std::make_pair(std::min(p, q), std::max(p, q)); };
  for (Triangle& t : s.triangle) {
    const std::pair<int, unsigned> corners[] = {{t.a, kCornerA}, {t.b, kCornerB}, {t.c, kCornerC}};
    for (const auto& [index, bit] : corners) {
      if (cornerSeen[index]) t.covered |= bit;
      cornerSeen[index] = true;
    }
    const std::pair<std::pair<int, int>, unsigned> sides[] = {
        {side(t.a, t.b), kSideAB}, {side(t.b, t.c), kSideBC}, {side(t.c, t.a), kSideCA}};
    for (const auto& [key, bit] : sides) {
      if (!sideSeen.insert(key).second) t.covered |= bit;
    }
  }
  return s;
}

constexpr double kPhi = 1.6180339887498949;  // golden ratio

const Surface& Tetrahedron() {
  static const Surface s = MakeSurface({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
                                       1.0 / (2.0 * std::sqrt(2.0)));
  return s;
}

const Surface& Octahedron() {
  static const Surface s = MakeSurface(
      {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, 1.0 / std::sqrt(2.0));
  return s;
}

const Surface& Icosahedron() {
  static const Surface s = [] {
    std::vector<Vec3D> v;
    for (double p : {-1.0, 1.0}) {
      for (double q : {-kPhi, kPhi}) {
        v.push_back({0, p, q});
        v.push_back({p, q, 0});
        v.push_back({q, 0, p});
      }
    }
    return MakeSurface(v, 0.5);
  }();
  return s;
}

const Surface& Dodecahedron() {
  static const Surface s = [] {
    std::vector<Vec3D> v;
    for (double p : {-1.0, 1.0}) {
      for (double q : {-1.0, 1.0}) {
        for (double r : {-1.0, 1.0}) v.push_back({p, q, r});
        v.push_back({0, p / kPhi, q * kPhi});
        v.push_back({p / kPhi, q * kPhi, 0});
        v.push_back({p * kPhi, 0, q / kPhi});
      }
    }
    return MakeSurface(v, kPhi / 2.0);
  }();
  return s;
}

// Which corner or side of a grid triangle with k intervals site (i, j) lies
// on; 0 inside. i counts steps from a towards b, j rows towards c.
unsigned SitePlace(int i, int j, int k) {
  if (j == 0) return i == 0 ? kCornerA : (i == k ? kCornerB : kSideAB);
  if (j == k) return kCornerC;
  if (i == 0) return kSideCA;
  if (i + j == k) return kSideBC;
  return 0u;
}

// Appends shell k >= 1 until points holds M sites; true when M was reached.
bool AppendShell(const Surface& s, int k, double spacing, int M, std::vector<Vec3D>& points) {
  const double reach = k * spacing;
  for (const Triangle& t : s.triangle) {
    const Vec3D& a = s.vertex[t.a];
    const Vec3D origin = Scale(a, reach);
    const Vec3D stepB = Scale(Sub(s.vertex[t.b], a), spacing);
    const Vec3D stepC = Scale(Sub(s.vertex[t.c], a), spacing);
    for (int j = 0; j <= k; ++j) {
      const Vec3D row{origin.x + j * stepC.x, origin.y + j * stepC.y, origin.z + j * stepC.z};
      for (int i = 0; i + j <= k; ++i) {
        if ((t.covered & SitePlace(i, j, k)) != 0u) continue;
        points.push_back({row.x + i * stepB.x, row.y + i * stepB.y, row.z + i * stepB.z});
        if (static_cast<int>(points.size()) == M) return true;
      }
    }
  }
  return false;
}

void ShellLattice(const Surface& s, int M, std::vector<Vec3D>& points, double spacing) {
  points.clear();
  if (M <= 0) return;
  points.reserve(static_cast<std::size_t>(M));
  points.push_back({0, 0, 0});
  if (M == 1) return;
  for (int k = 1; !AppendShell(s, k, spacing, M, points); ++k) {
  }
}

// A site count that int cannot hold: the atom count is beyond every limit
// the input checks, so this is a caller's error, not a user's.
[[noreturn]] void SiteCountOverflow(int N) {
  RunStatus::ErrorTermination("The number of atoms (%d) is too large for a seed lattice.", N);
}

// First value of 1, 1 + s_1, 1 + s_1 + s_2, ... that is at least N, where
// s_k = a k - b + c h (h - 1) and h = (k + 1) / 2 rounded down. Summed in 64
// bits: near the int limit the last shell would overflow int (and the loop
// then never reach N).
int ShellSequenceSiteCount(int N, int a, int b, int c) {
  long long M = 1;
  for (long long k = 1; M < N; ++k) {
    const long long h = (k + 1) / 2;
    M += a * k - b + c * h * (h - 1);
  }
  if (M > INT_MAX) SiteCountOverflow(N);
  return static_cast<int>(M);
}

void OctahedronSites(int M, std::vector<Vec3D>& points, double spacing) {
  OctahedronLattice(M, spacing, points);
}

void RandomLattice(int N, int M, double spacing,
                   void (*generate)(int, std::vector<Vec3D>&, double),
                   std::vector<double>& coordinates) {
  // One scratch list per thread: the wrappers run inside the parallel phases.
  thread_local std::vector<Vec3D> sites;
  generate(M, sites, spacing);
  for (int k = 1; k < M; ++k) {
    std::swap(sites[k], sites[platformrand() % (k + 1)]);
  }
  const double A = kTwoPi * rand01();
  const double B = kTwoPi * rand01();
  const double C = kTwoPi * rand01();
  RotationLattice(C, B, A, sites);
  coordinates.resize(3 * static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) {
    coordinates[3 * i] = sites[i].x;
    coordinates[3 * i + 1] = sites[i].y;
    coordinates[3 * i + 2] = sites[i].z;
  }
}

}  // namespace

void TetrahedronLattice(int M, std::vector<Vec3D>& points, double spacing) {
  ShellLattice(Tetrahedron(), M, points, spacing);
}

void IcosahedronLattice(int M, std::vector<Vec3D>& points, double spacing) {
  ShellLattice(Icosahedron(), M, points, spacing);
}

void DodecahedronLattice(int M, std::vector<Vec3D>& points, double spacing) {
  ShellLattice(Dodecahedron(), M, points, spacing);
}

void OctahedronLattice(int M, double spacing, std::vector<Vec3D>& points) {
  ShellLattice(Octahedron(), M, points, spacing);
}

void FaceCenteredCubicLattice(int M, std::vector<Vec3D>& points, double spacing) {
  points.clear();
  if (M <= 0) return;
  points.reserve(static_cast<std::size_t>(M));
  // Puts 'along' on the given axis and p, q on the two following ones.
  const auto emit = [&](int axis, double along, double p, double q) {
    if (axis == 0) points.push_back({along, p, q});
    else if (axis == 1) points.push_back({q, along, p});
    else points.push_back({p, q, along});
    return static_cast<int>(points.size()) == M;
  };
  for (int c = 0;; ++c) {
    const double h = (c + 0.5) * spacing;
    for (int axis = 0; axis < 3; ++axis) {
      for (double side : {-h, h}) {
        for (int i = -c; i < c; ++i) {
          for (int j = -c; j < c; ++j) {
            if (emit(axis, side, (i + 0.5) * spacing, (j + 0.5) * spacing)) return;
          }
        }
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      for (double p : {-h, h}) {
        for (double q : {-h, h}) {
          for (int i = -c; i < c; ++i) {
            if (emit(axis, (i + 0.5) * spacing, p, q)) return;
          }
        }
      }
    }
    for (double p : {-h, h}) {
      for (double q : {-h, h}) {
        for (double r : {-h, h}) {
          if (emit(0, p, q, r)) return;
        }
      }
    }
  }
}

void RotateLattice(double a, double b, double c, std::vector<Vec3D>& points) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  for (Vec3D& p : points) {
    const double y1 = p.y * ca + p.z * sa;
    const double z1 = -p.y * sa + p.z * ca;
    const double x2 = p.x * cb + z1 * sb;
    const double z2 = -p.x * sb + z1 * cb;
    p = {x2 * cc + y1 * sc, -x2 * sc + y1 * cc, z2};
  }
}

void JitterLattice(std::vector<Vec3D>& points) {
  for (Vec3D& p : points) {
    p.x += rand01() - 0.5;
    p.y += rand01() - 0.5;
    p.z += rand01() - 0.5;
  }
}

void RotationLattice(double a, double b, double c, std::vector<Vec3D>& points) {
  RotateLattice(a, b, c, points);
  JitterLattice(points);
}

int RandomTetrahedronLatticeSiteCount(int N) { return ShellSequenceSiteCount(N, 6, 2, 2); }
int RandomIcosahedronLatticeSiteCount(int N) { return ShellSequenceSiteCount(N, 30, 18, 10); }
int RandomDodecahedronLatticeSiteCount(int N) { return ShellSequenceSiteCount(N, 90, 66, 30); }
int RandomOctahedronLatticeSiteCount(int N) { return ShellSequenceSiteCount(N, 12, 6, 4); }

int RandomFaceCenteredCubicLatticeSiteCount(int N) {
  long long b = 1;
  while (8 * b * b * b < N) ++b;
  if (8 * b * b * b > INT_MAX) SiteCountOverflow(N);
  return static_cast<int>(8 * b * b * b);
}

void RandomTetrahedronLattice(int N, double spacing, std::vector<double>& coordinates) {
  RandomLattice(N, RandomTetrahedronLatticeSiteCount(N), spacing, TetrahedronLattice,
                coordinates);
}

void RandomIcosahedronLattice(int N, double spacing, std::vector<double>& coordinates) {
  RandomLattice(N, RandomIcosahedronLatticeSiteCount(N), spacing, IcosahedronLattice,
                coordinates);
}

void RandomDodecahedronLattice(int N, double spacing, std::vector<double>& coordinates) {
  RandomLattice(N, RandomDodecahedronLatticeSiteCount(N), spacing, DodecahedronLattice,
                coordinates);
}

void RandomOctahedronLattice(int N, double spacing, std::vector<double>& coordinates) {
  RandomLattice(N, RandomOctahedronLatticeSiteCount(N), spacing, OctahedronSites, coordinates);
}

void RandomFaceCenteredCubicLattice(int N, double spacing, std::vector<double>& coordinates) {
  RandomLattice(N, RandomFaceCenteredCubicLatticeSiteCount(N), spacing,
                FaceCenteredCubicLattice, coordinates);
}

}  // namespace melliflux
