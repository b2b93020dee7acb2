#ifndef MELLIFLUX_RIGIDOPT_POSEROTATION_H
#define MELLIFLUX_RIGIDOPT_POSEROTATION_H

#include <cmath>

namespace melliflux {

// The orientation that the three angles of a pose (alpha, beta, gamma,
// radian, used as they are) stand for, and the one place that convention
// is written down: a site at r0 in the molecule's own frame lies at
// centre + R r0 in the laboratory frame, R turning the coordinates about z
// by alpha, then in the plane of x and z by beta, then about z by gamma.
// The energy places sites and differentiates them with it; the moves turn
// poses with its matrix and read the angles back from it.
class PoseRotation {
 public:
  // One sine and cosine per angle serves every site placed with it.
  explicit PoseRotation(const double* angles)
      : ca_(std::cos(angles[0])),
        sa_(std::sin(angles[0])),
        cb_(std::cos(angles[1])),
        sb_(std::sin(angles[1])),
        cg_(std::cos(angles[2])),
        sg_(std::sin(angles[2])) {}

  // R row by row.
  void Matrix(double R[9]) const;
  // Three angles that stand for the rotation R (beta in [0, pi]; where beta
  // is 0 or pi only alpha + gamma counts, and alpha is 0).
  static void Angles(const double R[9], double* angles);

  // The laboratory position (lab, 3 values) of the site r0 (molecule frame,
  // 3 values) of a molecule centred at centre, and unless deriv is null the
  // 3 x 6 block of its derivatives with respect to the pose, row by row
  // (rows x, y, z; columns alpha, beta, gamma, x, y, z). Inline: the energy
  // places every site of every molecule this way on each evaluation.
  void Place(const double* centre, const double* r0, double* lab, double* deriv) const {
    const double x0 = r0[0], y0 = r0[1], z0 = r0[2];
    // The three turns one after the other, kept apart for the derivatives.
    const double P = ca_ * x0 + sa_ * y0;
    const double F = -sa_ * x0 + ca_ * y0;
    const double Q = cb_ * P + sb_ * z0;
    const double U = -sb_ * P + cb_ * z0;
    lab[0] = centre[0] + cg_ * Q + sg_ * F;
    lab[1] = centre[1] - sg_ * Q + cg_ * F;
    lab[2] = centre[2] + U;
    if (deriv == nullptr) return;
    double* d = deriv;
    d[0] = cg_ * cb_ * F - sg_ * P;
    d[1] = cg_ * U;
    d[2] = -sg_ * Q + cg_ * F;
    d[3] = 1.0;
    d[4] = 0.0;
    d[5] = 0.0;
    d[6] = -sg_ * cb_ * F - cg_ * P;
    d[7] = -sg_ * U;
    d[8] = -cg_ * Q - sg_ * F;
    d[9] = 0.0;
    d[10] = 1.0;
    d[11] = 0.0;
    d[12] = -sb_ * F;
    d[13] = -Q;
    d[14] = 0.0;
    d[15] = 0.0;
    d[16] = 0.0;
    d[17] = 1.0;
  }

 private:
  double ca_, sa_, cb_, sb_, cg_, sg_;
};

}  // namespace melliflux

#endif
