/*
 * Makes random changes to a cluster's poses. The moves copy out a flat array with six values per
 * molecule (angles at 0 to 2, centre at 3 to 5), edit it and write it back with SeteCoordsArray;
 * relaxing the result is left to the caller. Orientations pass through row-major 3 x 3 matrices
 * and return to angles by PoseRotation::Angles. A neighbour distance, as NeighbourDistance
 * measures it, is the length scale of the relocation, the bond count and the loop reversal. All
 * draws come from rand01, so changing their number or order changes every later move.
 */
#include "RigidMoves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

#include "PoseRotation.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

constexpr double kPi = 3.14159265358979323846;

void Multiply(const double A[9], const double B[9], double out[9]) {
  // The product is built aside because out may be one of the factors, as in TurnPose and
  // ReverseLoop.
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
    // Only points inside the unit ball are kept, since the corners of the cube would favour the
    // diagonals; the lower bound avoids dividing by a length near zero.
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
  PoseRotation(pose).Matrix(own);
  // R stands on the left, so it turns the molecule about laboratory axes, on top of the
  // orientation it already has.
  Multiply(R, own, own);
  PoseRotation::Angles(own, pose);
}

// The reflection through the plane with the unit normal u.
void Reflection(const double u[3], double S[9]) {
  for (int r = 0; r < 3; ++r) {
    // This is I - 2 u u^T, which holds only for a u of length 1: u = (1, 0, 0) gives the diagonal
    // -1, 1, 1.
    for (int q = 0; q < 3; ++q) S[3 * r + q] = (r == q ? 1.0 : 0.0) - 2.0 * u[r] * u[q];
  }
}

// u scaled to length 1; false (u kept) if it has next to no length.
bool Normalize(double u[3]) {
  const double l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // Written as a negation so that a NaN length is refused too.
  if (!(l > 1e-9)) return false;
  for (int k = 0; k < 3; ++k) u[k] /= l;
  return true;
}

// A normal of the plane of a molecule's sites (its own frame): of the
// first two sites that span a plane with its centre; for a one-site or
// linear molecule any direction across it.
void PlaneNormal(const RigidMolecule& m, double p[3]) {
  const std::vector<double>& in = m.GetInternalCoordinates();
  const int n = m.GetNAtoms();
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const double* u = &in[3 * a];
      const double* v = &in[3 * b];
      // The cross product of two site vectors from the centre: (1, 0, 0) and (0, 1, 0) give (0, 0,
      // 1). Pairs in line with the centre give almost nothing and are passed over.
      p[0] = u[1] * v[2] - u[2] * v[1];
      p[1] = u[2] * v[0] - u[0] * v[2];
      p[2] = u[0] * v[1] - u[1] * v[0];
      if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 1e-6 && Normalize(p)) return;
    }
  }
  // Across the axis of a linear molecule (or any direction for one site).
  const double* u = n > 0 ? &in[0] : nullptr;
  const bool alongX = u != nullptr && std::fabs(u[0]) > std::fabs(u[1]);
  p[0] = alongX ? 0.0 : 1.0;
  p[1] = alongX ? 1.0 : 0.0;
  p[2] = 0.0;
}

}  // namespace

void RigidMoves::RandomRotation(double R[9]) {
  // A uniformly drawn unit quaternion (w, x, y, z).
  const double u1 = rand01(), u2 = rand01(), u3 = rand01();
  // The squares of a and b sum to 1, so the quaternion has unit length without scaling: u1 = 0.25
  // gives x, y the share 0.75 and z, w the share 0.25. Drawing three pose angles uniformly instead
  // would not give uniform rotations.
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
  // Rodrigues' formula for a turn by t about u. With u = (0, 0, 1) and t = 90 degrees, R[1] is -1
  // and R[3] is 1, so the x axis goes to the y axis; t = 0 gives the identity.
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
  // Squared distances sort like the distances, so one root at the end is enough. For an even n
  // this is the upper of the two middle values: centres at 0, 1, 3 and 6 on a line have the
  // nearest squares 1, 1, 4, 9, and the result is 2.
  std::nth_element(nearest.begin(), nearest.begin() + n / 2, nearest.end());
  return std::sqrt(nearest[static_cast<std::size_t>(n / 2)]);
}

int RigidMoves::Bonds(const RMCluster& c, double d) {
  const std::vector<double> x = c.GeteCoords();
  const int n = static_cast<int>(x.size() / 6);
  // Each pair counts once, so three molecules close to each other give 3 in all. With d = 3 the
  // centres must be closer than 3.9.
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
  // At least one molecule has to stay as a host: of 5 molecules no more than 4 are moved. A single
  // molecule, or a d that is zero or NaN, ends the move here.
  count = std::min(count, n - 1);
  if (count < 1 || !(d > 0.0)) return;
  std::vector<double> x = c.GeteCoords();
  std::vector<double> lab = c.LabPositions();
  // The ranking is made once, with the whole cluster in place, and is not renewed as molecules
  // move.
  const std::vector<double> bound = c.MoleculeEnergies(lab);
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + count, order.end(),
                    [&bound](int a, int b) { return bound[a] > bound[b]; });

  std::vector<char> present(static_cast<std::size_t>(n), 1);
  // All chosen molecules are taken off before the first is placed, so their old positions neither
  // host nor crowd a candidate.
  for (int k = 0; k < count; ++k) present[order[k]] = 0;
  const double crowded2 = kCrowded * kCrowded * d * d;
  for (int k = 0; k < count; ++k) {
    const int m = order[k];
    double best[6];
    double bestEnergy = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int t = 0; t < tries; ++t) {
      // The step to the next present molecule wraps around, and it must end because at least one
      // was never taken off.
      int host = static_cast<int>(rand01() * n);
      while (!present[host]) host = (host + 1) % n;
      double u[3];
      RandomDirection(u);
      double pose[6];
      for (int a = 0; a < 3; ++a) pose[3 + a] = x[6 * host + 3 + a] + d * u[a];
      bool free = true;
      for (int j = 0; j < n && free; ++j) {
        // The host is left out, being at the distance d by construction. With d = 3 another centre
        // closer than 2.4 rules the place out.
        if (present[j] && j != host && Dist2(pose + 3, &x[6 * j + 3]) < crowded2) free = false;
      }
      if (!free) continue;
      double R[9];
      RandomRotation(R);
      PoseRotation::Angles(R, pose);
      const double e = c.MoleculeEnergyAt(m, pose, lab, present);
      // The first free candidate is taken whatever its energy, since an infinite one would never
      // be below the starting value.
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
      PoseRotation::Angles(R, best);
    }
    std::copy(best, best + 6, &x[6 * m]);
    // The new pose goes into the cluster and lab is renewed before the next molecule is tried,
    // whose energies are measured against it. Only now is m marked present, so it can host and
    // crowd those that follow.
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
    // Slots before k hold the molecules already drawn and are not touched again: with n = 5 and k
    // = 2 the pick is 2, 3 or 4. The bound n - 1 covers a product that reaches n - k.
    const int pick = std::min(k + static_cast<int>(rand01() * (n - k)), n - 1);
    std::swap(molecules[k], molecules[pick]);
    double R[9];
    RandomRotation(R);
    PoseRotation::Angles(R, &x[6 * molecules[k]]);
  }
  c.SeteCoordsArray(x.data());
}

void RigidMoves::Splice(RMCluster& c, const RMCluster& other) {
  const int n = c.GetNRigidMolecules();
  // Molecules are matched by index further down, so both clusters need the same components in the
  // same order.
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
      // One R serves all molecules, for their offsets from the centre here and for their
      // orientations in TurnPose; both are needed to keep the arrangement within other unchanged.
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
      // The plane passes through c's centre, so the sign of the height above it tells the side.
      if (height(x, m) - (u[0] * gx[0] + u[1] * gx[1] + u[2] * gx[2]) < 0.0) mine.push_back(m);
      theirs.push_back(m);
    }
    std::sort(theirs.begin(), theirs.end(),
              [&](int a, int b) { return height(y, a) < height(y, b); });
    // If c has two molecules of this component below the plane, the two lowest of other replace
    // them, even where these lie above it. There are never more in mine than in theirs, and the
    // composition is kept.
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
    // The factor runs from -1 to 1: a draw of 0.25 with step 0.5 moves the centre by -0.25. The
    // axes are drawn separately, so the whole shift can exceed step.
    for (int a = 0; a < 3; ++a) pose[3 + a] += (2 * rand01() - 1) * step;
    double R[9];
    RandomTurn(maxAngle, R);
    TurnPose(pose, R);
  }
  c.SeteCoordsArray(x.data());
}

std::vector<int> RigidMoves::ReverseLoop(RMCluster& c, double d) {
  const int n = c.GetNRigidMolecules();
  if (n < 3 || !(d > 0.0)) return {};
  std::vector<double> x = c.GeteCoords();
  const std::vector<double> lab = c.LabPositions();
  const std::vector<RigidMolecule>& molecules = c.GetRigidMolecules();
  std::vector<int> first(static_cast<std::size_t>(n) + 1, 0);
  // Running offsets into lab: molecules of 3, 3 and 1 sites start at 0, 3 and 6.
  for (int i = 0; i < n; ++i) first[i + 1] = first[i] + molecules[i].GetNAtoms();
  // The squared distance from molecule j's centre to the nearest positively
  // charged site of molecule i (infinite: i has none).
  const auto reach = [&](int i, int j) {
    const std::vector<SiteParameters>& sites = molecules[i].GetSiteParameters();
    double nearest = std::numeric_limits<double>::infinity();
    for (int a = 0; a < molecules[i].GetNAtoms(); ++a) {
      if (sites[a].charge > 0.0) {
        nearest = std::min(nearest, Dist2(&lab[3 * (first[i] + a)], &x[6 * j + 3]));
      }
    }
    return nearest;
  };
  const double cut2 = kBond * kBond * d * d;
  std::vector<std::vector<int>> donates(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (Dist2(&x[6 * i + 3], &x[6 * j + 3]) > cut2) continue;
      const double ij = reach(i, j), ji = reach(j, i);
      // At most one direction is recorded per pair. Equal distances give none, and so do two
      // infinite ones, where neither molecule has a positive site.
      if (ij < ji) {
        donates[i].push_back(j);
      } else if (ji < ij) {
        donates[j].push_back(i);
      }
    }
  }
  // Donations followed at random close a loop wherever they return to a
  // molecule already passed (a walk that ends at a molecule donating to
  // none tries again from elsewhere).
  std::vector<int> loop;
  for (int attempt = 0; attempt < kLoopAttempts && loop.empty(); ++attempt) {
    std::vector<int> path, at(static_cast<std::size_t>(n), -1);
    int m = std::min(static_cast<int>(rand01() * n), n - 1);
    while (at[m] < 0 && !donates[m].empty()) {
      at[m] = static_cast<int>(path.size());
      path.push_back(m);
      const std::vector<int>& next = donates[m];
      m = next[std::min(static_cast<std::size_t>(rand01() * next.size()), next.size() - 1)];
    }
    // at holds each molecule's place in path, so the lead-in before the loop can be cut off: the
    // walk 4, 7, 2, 9, 7 returns to place 1 and leaves the loop 7, 2, 9. A walk that stopped for
    // want of donations has at[m] still at -1.
    if (at[m] >= 0 && static_cast<int>(path.size()) - at[m] >= 3) {
      loop.assign(path.begin() + at[m], path.end());
    }
  }
  const int length = static_cast<int>(loop.size());
  for (int k = 0; k < length; ++k) {
    const int i = loop[k];
    // Adding length keeps the index from going negative: in a loop of three, k = 0 has next 1 and
    // previous 2. Only angles change in this loop, so the centres read here are the old ones
    // throughout.
    const int next = loop[(k + 1) % length], previous = loop[(k + length - 1) % length];
    double toNext[3], toPrevious[3], mirror[3];
    for (int a = 0; a < 3; ++a) {
      toNext[a] = x[6 * next + 3 + a] - x[6 * i + 3 + a];
      toPrevious[a] = x[6 * previous + 3 + a] - x[6 * i + 3 + a];
    }
    // Both directions need length 1, or the plane normal to their difference would not swap them.
    // If they coincide, the difference vanishes and the molecule keeps its orientation, though it
    // stays in the returned loop.
    if (!Normalize(toNext) || !Normalize(toPrevious)) continue;
    for (int a = 0; a < 3; ++a) mirror[a] = toNext[a] - toPrevious[a];
    if (!Normalize(mirror)) continue;
    // The reflection S1 swaps the two directions; the reflection S2 through
    // the mirrored molecule's own plane makes a proper turn of it without
    // moving the sites of a planar molecule: S2 S1 R.
    double S1[9], R[9], p[3], q[3], S2[9];
    Reflection(mirror, S1);
    PoseRotation(&x[6 * i]).Matrix(R);
    PlaneNormal(molecules[i], p);
    double Rp[3];
    for (int r = 0; r < 3; ++r) Rp[r] = R[3 * r] * p[0] + R[3 * r + 1] * p[1] + R[3 * r + 2] * p[2];
    for (int r = 0; r < 3; ++r) {
      // Rp is the molecule's plane normal in the laboratory frame, and q is that normal after S1,
      // the one S2 must use.
      q[r] = S1[3 * r] * Rp[0] + S1[3 * r + 1] * Rp[1] + S1[3 * r + 2] * Rp[2];
    }
    Reflection(q, S2);
    // S1 R alone is a mirror image, not a rotation, and has no pose angles; the second reflection
    // has to follow before Angles is called.
    Multiply(S1, R, R);
    Multiply(S2, R, R);
    PoseRotation::Angles(R, &x[6 * i]);
  }
  if (length > 0) c.SeteCoordsArray(x.data());
  return loop;
}

}  // namespace melliflux
