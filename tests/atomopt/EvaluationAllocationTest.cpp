// Energy evaluations inside a relaxation must not touch the heap once a
// thread has seen a structure of that size: this program counts every
// allocation of the calling thread.

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ForceFieldGupta.h"
#include "ForceFieldLennardJones.h"
#include "PotentialEnergySurface.h"
#include "TestSupport.h"
#include "tinyfun.h"

namespace {
thread_local long allocations = 0;
}

#ifdef MELLIFLUX_THREAD_SANITIZER
// ThreadSanitizer's runtime brings its own operator new, linked statically:
// a second one cannot be linked beside it, and nothing is counted.
constexpr bool kCounted = false;
#else
constexpr bool kCounted = true;

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

#define SKIP_UNLESS_COUNTED()                                                          \
  if (!kCounted) GTEST_SKIP() << "allocations are not counted under ThreadSanitizer, " \
                                 "whose runtime defines operator new"

namespace melliflux {
namespace {

std::vector<double> RandomBox(int n, double side) {
  std::vector<double> x(3 * static_cast<std::size_t>(n));
  for (double& c : x) c = (rand01() - 0.5) * side;
  return x;
}

template <class FF>
void ExpectNoAllocationAfterWarmUp(const FF& ff, int n, double side) {
  rng.seed(7u);
  const std::vector<double> x = RandomBox(n, side);
  std::vector<double> g(x.size());
  PotentialEnergySurface::EnergyGrad(x.data(), ff, g.data());  // warm-up
  const long before = allocations;
  for (int k = 0; k < 5; ++k) PotentialEnergySurface::EnergyGrad(x.data(), ff, g.data());
  EXPECT_EQ(allocations - before, 0) << n << " atoms";
}

// Small clusters keep their scratch on the stack, large ones in the
// thread's pool.
TEST(EvaluationAllocation, LennardJonesSmallAndLarge) {
  SKIP_UNLESS_COUNTED();
  test::TempDir dir;
  for (const int n : {38, 900}) {
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += "1.0 1.0\n";
    const ForceFieldLennardJones lj(dir.Write("lj" + std::to_string(n), text));
    ExpectNoAllocationAfterWarmUp(lj, n, 1.2 * std::cbrt(static_cast<double>(n)));
  }
}

TEST(EvaluationAllocation, ManyBodyGupta) {
  SKIP_UNLESS_COUNTED();
  test::TempDir dir;
  for (const int n : {13, 700}) {
    std::string text = std::to_string(n) + "\n";
    for (int p = 0; p < n * (n - 1) / 2; ++p) text += "0.2061 10.229 2.884 10.229 4.036\n";
    const ForceFieldGupta gupta(dir.Write("au" + std::to_string(n), text));
    ExpectNoAllocationAfterWarmUp(gupta, n, 3.0 * std::cbrt(static_cast<double>(n)));
  }
}

}  // namespace
}  // namespace melliflux
