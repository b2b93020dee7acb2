#include "RigidMoves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

#include "tinyfun.h"

namespace melliflux {

namespace {

constexpr double kPi = 3.14159265358979323846;

void Multiply(const double A[9], const double B[9], double out[9]) {
  double r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    }
  }
  std::copy(r, r + 9, out);
}

// A direction drawn uniformly on the unit sphere.
void RandomDirection(double u[3]) {
  for (;;) {
    const double v[3] = {2 * rand01() - 1, 2 * rand01() - 1, 2 * rand01() - 1};
    const double r2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (r2 > 1e-6 && r2 <= 1.0) {
      const double s = 1.0 / std::sqrt(r2);
      for (int k = 0; k < 3; ++k) u[k] = v[k] * s;
      return;
    }
  }
}

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Gives pose the orientation R after it (the rotation R times the pose's own).
void TurnPose(double* pose, const double R[9]) {
  double own[9];
  RigidMoves::Rotation(pose, own);
  Multiply(R, own, own);
  RigidMoves::Angles(own, pose);
}

}  // namespace

void RigidMoves::Rotation(const double* angles, double R[9]) {
  // The turns of the laboratory coordinates: about z by alpha, in the plane
  // of x and z by beta, about z by gamma (RigidMolecule::LabQuantityAt).
  const double ca = std::cos(angles[0]), sa = std::sin(angles[0]);
  const double cb = std::cos(angles[1]), sb = std::sin(angles[1]);
  const double cg = std::cos(angles[2]), sg = std::sin(angles[2]);
  R[0] = cg * cb * ca - sg * sa;
  R[1] = cg * cb * sa + sg * ca;
  R[2] = cg * sb;
  R[3] = -sg * cb * ca - cg * sa;
  R[4] = -sg * cb * sa + cg * ca;
  R[5] = -sg * sb;
  R[6] = -sb * ca;
  R[7] = -sb * sa;
  R[8] = cb;
}

void RigidMoves::Angles(const double R[9], double* angles) {
  const double sb = std::sqrt(R[6] * R[6] + R[7] * R[7]);
  const double beta = std::atan2(sb, R[8]);
  if (sb > 1e-12) {
    angles[0] = std::atan2(-R[7], -R[6]);
    angles[1] = beta;
    angles[2] = std::atan2(-R[5], R[2]);
    return;
  }
  // beta is 0 or pi: only alpha + gamma (or gamma - alpha) is defined.
  angles[0] = 0.0;
  angles[1] = beta;
  angles[2] = R[8] > 0.0 ? std::atan2(R[1], R[0]) : std::atan2(R[1], -R[0]);
}

void RigidMoves::RandomRotation(double R[9]) {
  // A uniformly drawn unit quaternion (w, x, y, z).
  const double u1 = rand01(), u2 = rand01(), u3 = rand01();
  const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  const double x = a * std::sin(2 * kPi * u2), y = a * std::cos(2 * kPi * u2);
  const double z = b * std::sin(2 * kPi * u3), w = b * std::cos(2 * kPi * u3);
  R[0] = 1 - 2 * (y * y + z * z);
  R[1] = 2 * (x * y - z * w);
  R[2] = 2 * (x * z + y * w);
  R[3] = 2 * (x * y + z * w);
  R[4] = 1 - 2 * (x * x + z * z);
  R[5] = 2 * (y * z - x * w);
  R[6] = 2 * (x * z - y * w);
  R[7] = 2 * (y * z + x * w);
  R[8] = 1 - 2 * (x * x + y * y);
}

void RigidMoves::RandomTurn(double maxAngle, double R[9]) {
  double u[3];
  RandomDirection(u);
  const double t = maxAngle * rand01();
  const double c = std::cos(t), s = std::sin(t), k = 1.0 - c;
  R[0] = c + k * u[0] * u[0];
  R[1] = k * u[0] * u[1] - s * u[2];
  R[2] = k * u[0] * u[2] + s * u[1];
  R[3] = k * u[1] * u[0] + s * u[2];
  R[4] = c + k * u[1] * u[1];
  R[5] = k * u[1] * u[2] - s * u[0];
  R[6] = k * u[2] * u[0] - s * u[1];
  R[7] = k * u[2] * u[1] + s * u[0];
  R[8] = c + k * u[2] * u[2];
}

double RigidMoves::NeighbourDistance(const RMCluster& c) {
  const std::vector<double> x = c.GeteCoords();
  const int n = static_cast<int>(x.size() / 6);
  if (n < 2) return 0.0;
  std::vector<double> nearest(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const double r2 = Dist2(&x[6 * i + 3], &x[6 * j + 3]);
      nearest[i] = std::min(nearest[i], r2);
      nearest[j] = std::min(nearest[j], r2);
    }
  }
  std::nth_element(nearest.begin(), nearest.begin() + n / 2, nearest.end());
  return std::sqrt(nearest[static_cast<std::size_t>(n / 2)]);
}

int RigidMoves::Bonds(const RMCluster& c, double d) {
  const std::vector<double> x = c.GeteCoords();
  const int n = static_cast<int>(x.size() / 6);
  const double cut2 = kBond * kBond * d * d;
  int bonds = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (Dist2(&x[6 * i + 3], &x[6 * j + 3]) < cut2) ++bonds;
    }
  }
  return bonds;
}

void RigidMoves::RelocateLeastBound(RMCluster& c, int count, double d, int tries) {
  const int n = c.GetNRigidMolecules();
  count = std::min(count, n - 1);
  if (count < 1 || !(d > 0.0)) return;
  std::vector<double> x = c.GeteCoords();
  std::vector<double> lab = c.LabPositions();
  const std::vector<double> bound = c.MoleculeEnergies(lab);
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + count, order.end(),
                    [&bound](int a, int b) { return bound[a] > bound[b]; });

  std::vector<char> present(static_cast<std::size_t>(n), 1);
  for (int k = 0; k < count; ++k) present[order[k]] = 0;
  const double crowded2 = kCrowded * kCrowded * d * d;
  for (int k = 0; k < count; ++k) {
    const int m = order[k];
    double best[6];
    double bestEnergy = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int t = 0; t < tries; ++t) {
      int host = static_cast<int>(rand01() * n);
      while (!present[host]) host = (host + 1) % n;
      double u[3];
      RandomDirection(u);
      double pose[6];
      for (int a = 0; a < 3; ++a) pose[3 + a] = x[6 * host + 3 + a] + d * u[a];
      bool free = true;
      for (int j = 0; j < n && free; ++j) {
        if (present[j] && j != host && Dist2(pose + 3, &x[6 * j + 3]) < crowded2) free = false;
      }
      if (!free) continue;
      double R[9];
      RandomRotation(R);
      Angles(R, pose);
      const double e = c.MoleculeEnergyAt(m, pose, lab, present);
      if (!found || e < bestEnergy) {
        std::copy(pose, pose + 6, best);
        bestEnergy = e;
        found = true;
      }
    }
    if (!found) {
      // Every candidate was crowded: next to a random molecule all the same.
      int host = static_cast<int>(rand01() * n);
      while (!present[host]) host = (host + 1) % n;
      double u[3], R[9];
      RandomDirection(u);
      for (int a = 0; a < 3; ++a) best[3 + a] = x[6 * host + 3 + a] + d * u[a];
      RandomRotation(R);
      Angles(R, best);
    }
    std::copy(best, best + 6, &x[6 * m]);
    c.SeteCoordsArray(x.data());
    lab = c.LabPositions();
    present[m] = 1;
  }
}

void RigidMoves::TurnMolecules(RMCluster& c, int count) {
  const int n = c.GetNRigidMolecules();
  count = std::clamp(count, 0, n);
  if (count < 1) return;
  std::vector<double> x = c.GeteCoords();
  std::vector<int> molecules(static_cast<std::size_t>(n));
  std::iota(molecules.begin(), molecules.end(), 0);
  // A partial Fisher-Yates shuffle draws the molecules without repetition.
  for (int k = 0; k < count; ++k) {
    const int pick = std::min(k + static_cast<int>(rand01() * (n - k)), n - 1);
    std::swap(molecules[k], molecules[pick]);
    double R[9];
    RandomRotation(R);
    Angles(R, &x[6 * molecules[k]]);
  }
  c.SeteCoordsArray(x.data());
}

void RigidMoves::Splice(RMCluster& c, const RMCluster& other) {
  const int n = c.GetNRigidMolecules();
  if (n < 2 || other.GetNRigidMolecules() != n) return;
  std::vector<double> x = c.GeteCoords();
  std::vector<double> y = other.GeteCoords();
  double gx[3] = {0, 0, 0}, gy[3] = {0, 0, 0};
  for (int m = 0; m < n; ++m) {
    for (int a = 0; a < 3; ++a) {
      gx[a] += x[6 * m + 3 + a] / n;
      gy[a] += y[6 * m + 3 + a] / n;
    }
  }
  // other turned as a whole about its centre and moved onto c's centre
  double R[9];
  RandomRotation(R);
  for (int m = 0; m < n; ++m) {
    double* pose = &y[6 * m];
    const double r[3] = {pose[3] - gy[0], pose[4] - gy[1], pose[5] - gy[2]};
    for (int a = 0; a < 3; ++a) {
      pose[3 + a] = gx[a] + R[3 * a] * r[0] + R[3 * a + 1] * r[1] + R[3 * a + 2] * r[2];
    }
    TurnPose(pose, R);
  }
  double u[3];
  RandomDirection(u);
  auto height = [&u](const std::vector<double>& v, int m) {
    return u[0] * v[6 * m + 3] + u[1] * v[6 * m + 4] + u[2] * v[6 * m + 5];
  };
  // Component by component (its molecules are interchangeable): c's
  // molecules below the plane are replaced by other's lowest ones.
  int first = 0;
  for (const auto& component : c.GetComponents()) {
    const int count = component.second;
    std::vector<int> mine, theirs;
    for (int m = first; m < first + count; ++m) {
      if (height(x, m) - (u[0] * gx[0] + u[1] * gx[1] + u[2] * gx[2]) < 0.0) mine.push_back(m);
      theirs.push_back(m);
    }
    std::sort(theirs.begin(), theirs.end(),
              [&](int a, int b) { return height(y, a) < height(y, b); });
    for (std::size_t k = 0; k < mine.size(); ++k) {
      std::copy(&y[6 * theirs[k]], &y[6 * theirs[k]] + 6, &x[6 * mine[k]]);
    }
    first += count;
  }
  c.SeteCoordsArray(x.data());
}

void RigidMoves::Shake(RMCluster& c, double step, double maxAngle) {
  std::vector<double> x = c.GeteCoords();
  const std::size_t n = x.size() / 6;
  for (std::size_t m = 0; m < n; ++m) {
    double* pose = &x[6 * m];
    for (int a = 0; a < 3; ++a) pose[3 + a] += (2 * rand01() - 1) * step;
    double R[9];
    RandomTurn(maxAngle, R);
    TurnPose(pose, R);
  }
  c.SeteCoordsArray(x.data());
}

}  // namespace melliflux
