#include "PoseRotation.h"

namespace melliflux {

void PoseRotation::Matrix(double R[9]) const {
  // The product of the three turns that Place applies one after the other.
  R[0] = cg_ * cb_ * ca_ - sg_ * sa_;
  R[1] = cg_ * cb_ * sa_ + sg_ * ca_;
  R[2] = cg_ * sb_;
  R[3] = -sg_ * cb_ * ca_ - cg_ * sa_;
  R[4] = -sg_ * cb_ * sa_ + cg_ * ca_;
  R[5] = -sg_ * sb_;
  R[6] = -sb_ * ca_;
  R[7] = -sb_ * sa_;
  R[8] = cb_;
}

void PoseRotation::Angles(const double R[9], double* angles) {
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

}  // namespace melliflux
