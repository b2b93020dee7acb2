#include "Relaxation.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace melliflux {
namespace {

// Rosenbrock's valley in two dimensions: minimum 0 at (1, 1), reached only
// by following a long curved floor.
double Rosenbrock(const double* x, double* g) {
  const double a = 1.0 - x[0];
  const double b = x[1] - x[0] * x[0];
  g[0] = -2.0 * a - 400.0 * x[0] * b;
  g[1] = 200.0 * b;
  return a * a + 100.0 * b * b;
}

TEST(Relaxation, FollowsRosenbrocksValleyToItsMinimum) {
  std::vector<double> x = {-1.2, 1.0};
  const double e = Relaxation::Relax(x, Rosenbrock);
  EXPECT_NEAR(x[0], 1.0, 1e-4);
  EXPECT_NEAR(x[1], 1.0, 1e-4);
  EXPECT_LT(e, 1e-8);
  double g[2];
  EXPECT_EQ(e, Rosenbrock(x.data(), g));
}

TEST(Relaxation, AcceptsCapturingCallables) {
  const std::vector<double> c = {1.0, -2.0, 0.5};
  int calls = 0;
  std::vector<double> x(3, 0.0);
  const double e = Relaxation::Relax(x, [&](const double* v, double* g) {
    ++calls;
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
      s += (v[i] - c[i]) * (v[i] - c[i]);
      g[i] = 2.0 * (v[i] - c[i]);
    }
    return s;
  });
  EXPECT_NEAR(e, 0.0, 1e-10);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], c[i], 1e-5);
  EXPECT_GT(calls, 0);
}

// Every trial point is rejected: the minimizer gives up, and the start is
// handed back with its own energy, not that of a rejected trial.
TEST(Relaxation, FailedLineSearchHandsBackTheBestPointWithItsEnergy) {
  const std::vector<double> start = {0.0, -0.5, 0.0};
  std::vector<double> x = start;
  const double e = Relaxation::Relax(x, [&start](const double* v, double* g) {
    g[0] = 1.0;
    g[1] = g[2] = 0.0;
    return std::vector<double>(v, v + 3) == start ? 1.0 : 5.0;
  });
  EXPECT_EQ(x, start);
  EXPECT_EQ(e, 1.0);
}

TEST(Relaxation, NonFiniteLandscapeEndsAtTheStartWithItsEnergy) {
  const std::vector<double> start = {0.5, 0.25};
  std::vector<double> x = start;
  const double e = Relaxation::Relax(x, [](const double*, double* g) {
    g[0] = g[1] = std::numeric_limits<double>::quiet_NaN();
    return std::numeric_limits<double>::quiet_NaN();
  });
  EXPECT_EQ(x, start);
  EXPECT_TRUE(std::isnan(e));
}

// A slope without a bottom: the minimizer stops (step bound) instead of
// running forever, and the point handed back is the lowest one it reached.
TEST(Relaxation, EndlessSlopeStopsWithAConsistentPoint) {
  std::vector<double> x = {0.0, 0.0};
  const auto slope = [](const double* v, double* g) {
    g[0] = -1.0;
    g[1] = 0.0;
    return -v[0];
  };
  const double e = Relaxation::Relax(x, slope);
  double g[2];
  EXPECT_EQ(e, slope(x.data(), g));
  EXPECT_LT(e, 0.0);
}

}  // namespace
}  // namespace melliflux
