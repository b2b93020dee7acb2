/*
 * Covers a three-component vector: its arithmetic, norms, text form and tolerant comparisons. The
 * * operator scales by a number but gives the cross product for two vectors, and & is the dot
 * product. Expected values are worked out by hand from small numbers.
 */
#include "Vec3D.h"

#include <cmath>

#include <gtest/gtest.h>

namespace geom {
namespace {

void ExpectVec(const Vec3D& v, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(v.x, x);
  EXPECT_DOUBLE_EQ(v.y, y);
  EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(Vec3D, Arithmetic) {
  const Vec3D a(1, 2, 3), b(-4, 0.5, 2);
  ExpectVec(Vec3D(), 0, 0, 0);
  ExpectVec(a + b, -3, 2.5, 5);
  ExpectVec(a - b, 5, 1.5, 1);
  ExpectVec(a * 2.0, 2, 4, 6);
  ExpectVec(a / 2.0, 0.5, 1, 1.5);
  Vec3D c = a;
  c += b;
  ExpectVec(c, -3, 2.5, 5);
  c -= b;
  ExpectVec(c, 1, 2, 3);
  c *= 3.0;
  ExpectVec(c, 3, 6, 9);
  c /= 3.0;
  ExpectVec(c, 1, 2, 3);
  EXPECT_DOUBLE_EQ(a & b, -4 + 1 + 6);
}

TEST(Vec3D, CrossProductIsRightHandedAndOrthogonal) {
  ExpectVec(Vec3D(1, 0, 0) * Vec3D(0, 1, 0), 0, 0, 1);
  ExpectVec(Vec3D(0, 1, 0) * Vec3D(1, 0, 0), 0, 0, -1);
  const Vec3D a(1, 2, 3), b(-4, 0.5, 2);
  const Vec3D n = a * b;
  ExpectVec(n, 2 * 2 - 3 * 0.5, 3 * -4 - 1 * 2, 1 * 0.5 - 2 * -4);
  EXPECT_NEAR(n & a, 0.0, 1e-12);
  EXPECT_NEAR(n & b, 0.0, 1e-12);
  Vec3D c = a;
  // The product must be formed from the old components of c, since c is both an operand and the
  // result; the expected vector is (2.5, -14, 8.5).
  c *= b;
  ExpectVec(c, n.x, n.y, n.z);
}

TEST(Vec3D, Norms) {
  const Vec3D a(3, 4, 12), b(3, 0, 9);
  EXPECT_DOUBLE_EQ(a.norm2(), 169);
  EXPECT_DOUBLE_EQ(a.norm(), 13);
  // With an argument, the norms measure the difference: (0, 4, 3) gives 16 + 9 = 25.
  EXPECT_DOUBLE_EQ(a.norm2(b), 25);
  EXPECT_DOUBLE_EQ(a.norm(b), 5);
  EXPECT_NEAR(a.normI().norm(), 1.0, 1e-15);
  ExpectVec(a.normI(), 3 / 13.0, 4 / 13.0, 12 / 13.0);
  EXPECT_EQ(Vec3D(1.5, -2, 1e-6).tostr(), "   1.50000   -2.00000    0.00000");
}

TEST(Vec3D, ComparisonsUseTheToleranceOnlyToLookFurther) {
  const Vec3D o(0, 0, 0);
  // x within the tolerance but plainly smaller: < and == both hold.
  const Vec3D nearX(5e-9, 0, 0);
  EXPECT_TRUE(o == nearX);
  EXPECT_TRUE(o < nearX);
  EXPECT_FALSE(nearX < o);
  EXPECT_TRUE(nearX <= o);
  EXPECT_FALSE(o > nearX);
  EXPECT_TRUE(nearX >= o);

  struct Case {
    Vec3D a, b;
    bool less, lessEq, eq;
  };
  // The tolerance lies between 5e-9 and 2e-8. Inside it z counts as equal, so <= holds although a
  // is larger, while < stays false.
  const Case cases[] = {
      {{0, 0, 0}, {1, -5, -5}, true, true, false},    // x decides
      {{1, 0, 0}, {0, 5, 5}, false, false, false},    // x decides against
      {{0, 0, 0}, {0, 1, -5}, true, true, false},     // x equal, y decides
      {{0, 2, 0}, {0, 1, 5}, false, false, false},    // y decides against
      {{0, 0, 0}, {0, 0, 1}, true, true, false},      // z decides
      {{0, 0, 1}, {0, 0, 0}, false, false, false},
      {{0, 0, 0}, {0, 0, 0}, false, true, true},      // equal: <= only
      {{0, 0, 5e-9}, {0, 0, 0}, false, true, true},   // z within the tolerance
      {{0, 0, 2e-8}, {0, 0, 0}, false, false, false}, // z outside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.tostr() + " vs " + c.b.tostr());
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a <= c.b, c.lessEq);
    // > and >= are the exact opposites of <= and <, so the tolerance in one pair shows in the
    // other.
    EXPECT_EQ(c.a > c.b, !c.lessEq);
    EXPECT_EQ(c.a >= c.b, !c.less);
    EXPECT_EQ(c.a == c.b, c.eq);
    EXPECT_EQ(c.a != c.b, !c.eq);
  }
}

}  // namespace
}  // namespace geom
