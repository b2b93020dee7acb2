// The angle convention of a pose: the matrix, the placed sites and their
// derivatives, and the angles read back from a matrix.
#include "PoseRotation.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "RigidModels.h"

namespace melliflux {
namespace {

using test::ExpectRotation;

const double kRight = std::acos(0.0);  // pi / 2

// One turn at a time by a right angle, worked out by hand: turning the
// coordinates about z by alpha sends (x, y, z) to (y, -x, z); in the plane
// of x and z by beta to (z, y, -x); about z by gamma to (y, -x, z).
TEST(PoseRotation, EachTurnByARightAngleHasItsHandWorkedMatrix) {
  struct Row {
    double angles[3];
    double R[9];
  };
  const std::vector<Row> rows = {
      {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{kRight, 0, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {{0, kRight, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {{0, 0, kRight}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.angles[0]) + " " + std::to_string(row.angles[1]) + " " +
                 std::to_string(row.angles[2]));
    double R[9];
    PoseRotation(row.angles).Matrix(R);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(R[k], row.R[k], 1e-15) << k;
  }
}

// The matrix moves a site exactly as Place does, and the angles read back
// from it stand for the same turn, also where beta is 0 or pi and only
// alpha + gamma counts.
TEST(PoseRotation, MatrixPlacementAndAnglesAgree) {
  const double pi = std::acos(-1.0);
  const std::vector<std::vector<double>> poses = {{0.3, 1.1, -2.0},   {4.0, 2.9, 0.7},
                                                  {-1.0, 0.0, 2.5},   {0.4, pi, 1.3},
                                                  {2.0, 1e-13, -0.5}, {-731.2, 1e3 + 0.4, 57.0}};
  const double centre[3] = {1.5, -20.0, 3.25};
  const double sites[3][3] = {{0.0, 0.0, 0.0}, {0.94, -0.3, -0.54}, {-1.2, 2.1, 0.7}};
  for (const std::vector<double>& a : poses) {
    SCOPED_TRACE(a[0]);
    const PoseRotation rotation(a.data());
    double R[9];
    rotation.Matrix(R);
    ExpectRotation(R);
    for (const auto& r0 : sites) {
      double lab[3];
      rotation.Place(centre, r0, lab, nullptr);
      for (int r = 0; r < 3; ++r) {
        const double v = centre[r] + R[3 * r] * r0[0] + R[3 * r + 1] * r0[1] + R[3 * r + 2] * r0[2];
        EXPECT_NEAR(lab[r], v, 1e-12);
      }
    }
    double back[3], R2[9];
    PoseRotation::Angles(R, back);
    EXPECT_GE(back[1], 0.0);
    EXPECT_LE(back[1], pi);
    PoseRotation(back).Matrix(R2);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(R2[k], R[k], 1e-10) << k;
  }
}

// The derivative block of a placed site against central differences of its
// position in all six pose values.
TEST(PoseRotation, DerivativeBlockMatchesCentralDifferences) {
  const double r0[3] = {0.9377, -0.4, 0.3816};
  for (const std::vector<double>& p : std::vector<std::vector<double>>{
           {0.3, 1.1, -0.7, 0, 0, 0}, {100.3, -57.9, 31.4, 2, -3, 7}, {0, 0, 0, 1, 1, 1}}) {
    SCOPED_TRACE(p[0]);
    double lab[3], d[18];
    PoseRotation(p.data()).Place(p.data() + 3, r0, lab, d);
    for (int k = 0; k < 6; ++k) {
      const double h = 1e-6;
      std::vector<double> plus = p, minus = p;
      plus[k] += h;
      minus[k] -= h;
      double lp[3], lm[3];
      PoseRotation(plus.data()).Place(plus.data() + 3, r0, lp, nullptr);
      PoseRotation(minus.data()).Place(minus.data() + 3, r0, lm, nullptr);
      for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(d[6 * row + k], (lp[row] - lm[row]) / (2 * h), 1e-8)
            << "row " << row << " column " << k;
      }
    }
  }
}

}  // namespace
}  // namespace melliflux
