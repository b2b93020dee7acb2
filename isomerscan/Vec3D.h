#ifndef MELLIFLUX_ISOMERSCAN_VEC3D_H
#define MELLIFLUX_ISOMERSCAN_VEC3D_H

#include <cmath>
#include <string>

namespace geom {

// A point or direction in space; the template sites of the structure
// generator. Comparisons use an absolute tolerance of threshold per component.
class Vec3D {
 public:
  static constexpr double threshold = 1e-8;

  double x = 0.0, y = 0.0, z = 0.0;

  Vec3D() = default;
  Vec3D(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  Vec3D operator+(const Vec3D& v) const { return {x + v.x, y + v.y, z + v.z}; }
  Vec3D operator-(const Vec3D& v) const { return {x - v.x, y - v.y, z - v.z}; }
  Vec3D& operator+=(const Vec3D& v) { return *this = *this + v; }
  Vec3D& operator-=(const Vec3D& v) { return *this = *this - v; }
  Vec3D operator*(double s) const { return {x * s, y * s, z * s}; }
  Vec3D operator/(double s) const { return {x / s, y / s, z / s}; }
  Vec3D& operator*=(double s) { return *this = *this * s; }
  Vec3D& operator/=(double s) { return *this = *this / s; }
  // Dot product.
  double operator&(const Vec3D& v) const { return x * v.x + y * v.y + z * v.z; }
  // Cross product.
  Vec3D operator*(const Vec3D& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  Vec3D& operator*=(const Vec3D& v) { return *this = *this * v; }

  double norm2() const { return x * x + y * y + z * z; }
  double norm2(const Vec3D& v) const { return (*this - v).norm2(); }
  double norm() const { return std::sqrt(norm2()); }
  double norm(const Vec3D& v) const { return std::sqrt(norm2(v)); }
  Vec3D normI() const { return *this / norm(); }
  // "%10.5f %10.5f %10.5f"
  std::string tostr() const;

  bool operator==(const Vec3D& v) const;
  bool operator!=(const Vec3D& v) const { return !(*this == v); }
  // Lexicographic by x, y, z: a coordinate that is plainly smaller decides;
  // otherwise the next one is looked at only when the two lie within
  // threshold. So < and == may both hold for a pair.
  bool operator<(const Vec3D& v) const;
  // As <, except that the last coordinate also counts when within threshold.
  bool operator<=(const Vec3D& v) const;
  bool operator>(const Vec3D& v) const { return !(*this <= v); }
  bool operator>=(const Vec3D& v) const { return !(*this < v); }
};

}  // namespace geom

#endif
