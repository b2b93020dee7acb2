/*
 * Formats vectors as text and compares them with a tolerance; the ordering moves on to a later
 * coordinate only when the earlier ones lie within threshold.
 */
#include "Vec3D.h"

#include <cstdio>

namespace geom {

std::string Vec3D::tostr() const {
  char text[128];
  // Ten columns are a minimum width: huge coordinates take more, and snprintf cuts the text to fit
  // the buffer.
  std::snprintf(text, sizeof text, "%10.5f %10.5f %10.5f", x, y, z);
  return text;
}

bool Vec3D::operator==(const Vec3D& v) const {
  return std::fabs(x - v.x) < threshold && std::fabs(y - v.y) < threshold &&
         std::fabs(z - v.z) < threshold;
}

bool Vec3D::operator<(const Vec3D& v) const {
  if (x < v.x) return true;
  if (std::fabs(x - v.x) >= threshold) return false;
  if (y < v.y) return true;
  if (std::fabs(y - v.y) >= threshold) return false;
  return z < v.z;
}

bool Vec3D::operator<=(const Vec3D& v) const {
  if (x < v.x) return true;
  if (std::fabs(x - v.x) >= threshold) return false;
  if (y < v.y) return true;
  if (std::fabs(y - v.y) >= threshold) return false;
  return z < v.z || std::fabs(z - v.z) < threshold;
}

}  // namespace geom
