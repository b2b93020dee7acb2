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

// A point whose energy or gradient is not finite ends the relaxation at
// once, as a failure: the point where it happened and a non-finite energy,
// never the minimizer's further steps from there (a gradient of NaN would
// send it on with NaN coordinates to its iteration bound).
TEST(Relaxation, NonFiniteEnergyOrGradientStopsAtOnceAsAFailure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* what;
    double energy, gradient;
    int finiteCalls;  // calls before the bad one, in Rosenbrock's valley
  };
  for (const Row& r : std::vector<Row>{{"NaN energy at the start", nan, 0.0, 0},
                                       {"infinite energy at the start", inf, 0.0, 0},
                                       {"NaN gradient at the start", 0.0, nan, 0},
                                       {"NaN gradient later", 0.0, nan, 3},
                                       {"energy minus infinity later", -inf, 0.0, 2}}) {
    SCOPED_TRACE(r.what);
    std::vector<double> x = {-1.2, 1.0};
    std::vector<double> bad;
    int calls = 0;
    const double e = Relaxation::Relax(x, [&](const double* v, double* g) {
      const double valley = Rosenbrock(v, g);
      if (++calls <= r.finiteCalls) return valley;
      bad.assign(v, v + 2);
      g[1] = r.gradient;
      return r.energy;
    });
    EXPECT_EQ(calls, r.finiteCalls + 1);
    EXPECT_EQ(x, bad);
    EXPECT_FALSE(std::isfinite(e));
    if (std::isinf(r.energy)) {
      EXPECT_EQ(e, r.energy);
    }
  }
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
