#include "PotentialEnergySurface.h"

#include <algorithm>

#include "ClusterMoves.h"
#include "Relaxation.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

// The force fields take their coordinates as lists; each thread keeps one
// pair, so an evaluation inside a relaxation allocates nothing once the
// thread has seen a structure of that size.
struct ListBuffers {
  std::vector<double> x;
  std::vector<double> g;
};

ListBuffers& ThreadBuffers(std::size_t n) {
  thread_local ListBuffers b;
  b.x.resize(n);
  b.g.resize(n);
  return b;
}

}  // namespace

double PotentialEnergySurface::Energy(const std::vector<double>& x, const ForceField& ff) {
  return ff.Energy(x);
}

double PotentialEnergySurface::EnergyGrad(const std::vector<double>& x, const ForceField& ff,
                                          std::vector<double>& g) {
  return ff.EnergyGrad(x, g);
}

double PotentialEnergySurface::EnergyGrad(const double* x, const ForceField& ff, double* g) {
  const std::size_t n = static_cast<std::size_t>(ff.GetDOF());
  ListBuffers& b = ThreadBuffers(n);
  std::copy_n(x, n, b.x.begin());
  const double e = ff.EnergyGrad(b.x, b.g);
  std::copy_n(b.g.begin(), n, g);
  return e;
}

namespace {

void CheckSize(const std::vector<double>& x, const ForceField& ff) {
  const int n = ff.GetDOF();
  if (static_cast<long>(x.size()) != n) {
    RunStatus::ErrorTermination(
        "The number of force field parameters (%d) and the cluster to be optimized (%d) are not "
        "consistent!",
        n / 3, static_cast<int>(x.size() / 3));
  }
}

}  // namespace

double PotentialEnergySurface::LocalOptimization(std::vector<double>& x, const ForceField& ff,
                                                 double& energy) {
  CheckSize(x, ff);
  energy = Relaxation::Relax(x, [&ff](const double* v, double* g) {
    return EnergyGrad(v, ff, g);
  });
  return energy;
}

void PotentialEnergySurface::CompactedOptimization(std::vector<double>& x, const ForceField& ff,
                                                   double weight) {
  CheckSize(x, ff);
  const std::size_t n = x.size();
  Relaxation::Relax(x, [&ff, n, weight](const double* v, double* g) {
    ListBuffers& b = ThreadBuffers(n);
    std::copy_n(v, n, b.x.begin());
    // In this order: the force field sets the gradient, the pull adds to it.
    const double e = ff.EnergyGrad(b.x, b.g);
    const double pull = ClusterMoves::AddCompaction(b.x, weight, b.g);
    std::copy_n(b.g.begin(), n, g);
    return e + pull;
  });
}

}  // namespace melliflux
