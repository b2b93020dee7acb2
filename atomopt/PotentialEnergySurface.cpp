#include "PotentialEnergySurface.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "RunStatus.h"

namespace melliflux {

static_assert(std::is_same_v<lbfgsfloatval_t, double>,
              "the minimizer works on the force fields' doubles in place");

namespace {

// The variable array of liblbfgs, from its own allocator: a library built
// with SSE2 needs the 16-byte alignment that lbfgs_malloc provides.
class LbfgsVariables {
 public:
  explicit LbfgsVariables(int n) : data_(lbfgs_malloc(n)) {
    if (data_ == nullptr && n > 0) throw std::bad_alloc();
  }
  ~LbfgsVariables() { lbfgs_free(data_); }
  LbfgsVariables(const LbfgsVariables&) = delete;
  LbfgsVariables& operator=(const LbfgsVariables&) = delete;

  lbfgsfloatval_t* data() { return data_; }

 private:
  lbfgsfloatval_t* data_;
};

// What the status of lbfgs means for the final energy it reports.
// liblbfgs 1.10 always leaves x at the last accepted point (after a failed
// line search it copies the previous iterate back), but its final fx is then
// the energy of the last rejected trial point, and it is not written at all
// when the arguments are refused. So after any error (negative status) fx
// does not describe x; convergence, the delta test and "already minimized"
// report the energy of x itself.
bool FinalEnergyDescribesPoint(int status) { return status >= 0; }

}  // namespace

struct PotentialEnergySurface::Workspace {
  const ForceField* ff;
  std::vector<double> x;
  std::vector<double> g;
};

double PotentialEnergySurface::Energy(const std::vector<double>& x, const ForceField& ff) {
  return ff.Energy(x);
}

double PotentialEnergySurface::EnergyGrad(const std::vector<double>& x, const ForceField& ff,
                                          std::vector<double>& g) {
  return ff.EnergyGrad(x, g);
}

double PotentialEnergySurface::EnergyGrad(const double* x, const ForceField& ff, double* g) {
  const int n = ff.GetDOF();
  std::vector<double> xs(x, x + n);
  std::vector<double> gs;
  const double e = ff.EnergyGrad(xs, gs);
  std::copy_n(gs.begin(), n, g);
  return e;
}

lbfgsfloatval_t PotentialEnergySurface::evaluate(void* instance, const lbfgsfloatval_t* x,
                                                 lbfgsfloatval_t* g, int n, lbfgsfloatval_t) {
  Workspace& w = *static_cast<Workspace*>(instance);
  std::copy_n(x, n, w.x.begin());
  const double e = w.ff->EnergyGrad(w.x, w.g);
  std::copy_n(w.g.begin(), n, g);
  return e;
}

int PotentialEnergySurface::progress(void*, const lbfgsfloatval_t*, const lbfgsfloatval_t*,
                                     lbfgsfloatval_t, lbfgsfloatval_t, lbfgsfloatval_t,
                                     lbfgsfloatval_t, int, int, int) {
  return 0;
}

double PotentialEnergySurface::LocalOptimization(std::vector<double>& x, const ForceField& ff,
                                                 double& energy) {
  const int n = ff.GetDOF();
  if (static_cast<long>(x.size()) != n) {
    RunStatus::ErrorTermination(
        "The number of force field parameters (%d) and the cluster to be optimized (%d) are not "
        "consistent!",
        n / 3, static_cast<int>(x.size() / 3));
  }

  lbfgs_parameter_t param;
  lbfgs_parameter_init(&param);

  Workspace work{&ff, x, std::vector<double>(x.size())};
  LbfgsVariables vars(n);
  std::copy(x.begin(), x.end(), vars.data());

  lbfgsfloatval_t fx = 0.0;
  const int status = lbfgs(n, vars.data(), &fx, evaluate, progress, &work, &param);

  std::copy_n(vars.data(), n, x.begin());
  energy = FinalEnergyDescribesPoint(status) ? fx : ff.Energy(x);
  return energy;
}

}  // namespace melliflux
