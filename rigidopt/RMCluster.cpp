/*
 * Holds a cluster of rigid molecules as poses plus one energy, and evaluates, relaxes, varies and
 * saves it. LoadRMCluster fills the molecules and the pair model; the energy methods then find the
 * sites of a molecule through the model's First index, so molecules_ and model_ must keep the same
 * order. Relaxation works on a packed copy of the poses, with EnergyGrad as its function, and
 * writes geometry and energy back together. The variation operators change poses without renewing
 * the energy, which stays stale until a relaxation or ComputEnergyGrad replaces it.
 */
#include "RMCluster.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "BeeColony.h"
#include "LineGrammar.h"
#include "Relaxation.h"
#include "RunStatus.h"
#include "StructureFile.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

// rigidopt's XYZ and job files: wider symbol column, its own route line,
// charge sites ("q...") left out of the job, which ends in two line feeds.
StructureFileStyle RigidStyle() {
  StructureFileStyle s;
  s.symbolWidth = 5;
  s.route = "#B3LYP/TZVP OPT FREQ";
  s.jobOmitPrefix = 'q';
  s.jobTrailingLineFeeds = 2;
  return s;
}

std::string EnergyLine(double energy) {
  char line[64];
  std::snprintf(line, sizeof line, "Energy: %15.8f", energy);
  return line;
}

// A file that could not be saved: opened but not written for lack of room
// (a full disk, a quota), or not opened at all.
[[noreturn]] void SaveFailure(const std::string& fileName) {
  // errno must still be the one left by the failed write, so callers come here directly, with no
  // other call in between.
  if (IsLackOfSpace(errno)) {
    RunStatus::ErrorTermination("Cannot write file [ %s ] for saving the cluster.",
                                fileName.c_str());
  }
  RunStatus::ErrorTermination("Cannot open file [ %s ] for saving the cluster.", fileName.c_str());
}

// The attribute lets the compiler check the arguments (from the third on) against the format (the
// second).
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a stack buffer first and appends that when the text fits. A longer text, such as a
// line with a very long file name, is formatted again into a string of the exact size, so nothing
// is cut off.
void Appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative count is a formatting error; out is then left as it was.
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  // One character more than the text, for the terminator that vsnprintf writes; the resize below
  // drops it again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  // The first vsnprintf has used up args, so the list must be started anew before the second pass.
  va_start(args, format);
  std::vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  big.resize(static_cast<std::size_t>(n));
  out += big;
}

// Working arrays of one evaluation, kept per thread: once a thread has
// evaluated a cluster of some size, later evaluations allocate nothing.
// Positions and gradients are stored as structure of arrays so that the
// pair loop vectorizes.
struct SiteScratch {
  std::vector<double> x, y, z;     // laboratory positions
  std::vector<double> fx, fy, fz;  // dE/d(position)
  std::vector<double> lab;         // x, y, z per site, as the molecules deliver them
  std::vector<double> deriv;       // 18 per site

  // Elements that already exist keep their old values, so an evaluation has to overwrite lab and
  // deriv and set the gradients to zero itself.
  void Resize(std::size_t sites) {
    for (auto* v : {&x, &y, &z, &fx, &fy, &fz}) v->resize(sites);
    lab.resize(3 * sites);
    deriv.resize(18 * sites);
  }
};

}  // namespace

int RMCluster::GetNSites() const {
  int n = 0;
  for (const RigidMolecule& m : molecules_) n += m.GetNAtoms();
  return n;
}

// Reads the number of components, one line per component, then one line that chooses the start,
// and in the case of given poses one line per molecule. The limits are checked while reading,
// before memory for the molecules is taken.
void RMCluster::LoadRMCluster(const std::string& fileName) {
  const char* name = fileName.c_str();
  TextFile file;
  if (!file.Open(fileName)) {
    RunStatus::ErrorTermination("Fail to open file [ %s ] to load Rigid molecular cluster.", name);
  }
  nrms_ = 0;
  components_.clear();

  const std::string first = file.Next();
  int ncomponents = 0;
  if (!MatchInteger(first, ncomponents)) {
    RunStatus::ErrorTermination(
        "Incorrect file [ %s ] format near: \" %s \". Correct example: \" 13 \"", name,
        first.c_str());
  }
  if (ncomponents < 1) {
    RunStatus::ErrorTermination(
        "Invalid number of components (%d): A positive integer is required.", ncomponents);
  }
  // Wider than int so that the sum cannot overflow before the test: at most 10000 so far plus one
  // int.
  long long molecules = 0;
  for (int i = 0; i < ncomponents; ++i) {
    const std::string& line = file.Next();
    std::string molecule;
    int count = 0;
    if (!MatchWordInteger(line, molecule, count)) {
      RunStatus::ErrorTermination(
          "Incorrect file [ %s ] format near: \" %s \". Correct example: \" tip4p.xyz  12 \".",
          name, line.c_str());
    }
    if (count < 1) {
      RunStatus::ErrorTermination("Invalid component number (%d): A positive integer is required.",
                                  count);
    }
    molecules += count;
    if (molecules > kMaxMolecules) {
      RunStatus::ErrorTermination(
          "Too many molecules (%lld) in [ %s ]: at most %d molecules are supported.", molecules,
          name, kMaxMolecules);
    }
    components_.emplace_back(molecule, count);
  }
  nrms_ = static_cast<int>(molecules);

  molecules_.clear();
  molecules_.reserve(static_cast<std::size_t>(nrms_));
  long long sites = 0;
  // Each molecule file is read once per component and the result copied count times, so "
  // tip4p.xyz  12 " gives twelve equal neighbours in molecules_.
  for (const auto& [molecule, count] : components_) {
    RigidMolecule m;
    m.LoadMolecule(molecule);
    sites += static_cast<long long>(count) * m.GetNAtoms();
    if (sites > kMaxSites) {
      RunStatus::ErrorTermination(
          "Too many atoms (%lld) in the cluster of [ %s ]: at most %d atoms are supported.", sites,
          name, kMaxSites);
    }
    molecules_.insert(molecules_.end(), static_cast<std::size_t>(count), m);
  }
  // Sites are added in the order of molecules_, which makes index m mean the same molecule in
  // both. The model is complete before it becomes const and shared.
  auto model = std::make_shared<SitePairModel>();
  for (const RigidMolecule& m : molecules_) model->AddMolecule(m.GetSiteParameters());
  model_ = std::move(model);

  // Either " * 10.0 ", which asks for random poses, or a line that is passed over without being
  // checked: SaveAsCluster writes its energy line here, so a saved cluster can be loaded again.
  const std::string start = file.Next();
  double L = 0.0;
  if (MatchMarkedReal(start, "*", L)) {
    // An edge that is not a number would place every molecule nowhere.
    if (!std::isfinite(L)) {
      RunStatus::ErrorTermination(
          "Incorrect file [ %s ] format near: \" %s \". Correct example: \" * 10.0 \".", name,
          start.c_str());
    }
    SetRandomPoses(L);
  } else {
    for (RigidMolecule& m : molecules_) {
      const std::string& line = file.Next();
      std::vector<double> v;
      bool finite = MatchNumbers(line, "rrrrrr", v);
      // Starts from the result of the match, so v is looked at only if the line had six numbers;
      // one infinity or NaN rejects the line.
      for (std::size_t k = 0; finite && k < v.size(); ++k) finite = std::isfinite(v[k]);
      if (!finite) {
        RunStatus::ErrorTermination(
            "Incorrect file [ %s ] format near: \" %s \". Correct example: \" 5.9 1.2 4.5 15.7 "
            "19.4 15.57 \".",
            name, line.c_str());
      }
      ExtCoord e;
      for (int k = 0; k < 6; ++k) e[k] = v[static_cast<std::size_t>(k)];
      m.SetExternalCoordinates(e);
    }
  }
  // No evaluation has been made yet; the energy in a saved file is not taken over.
  energy_ = 0.0;
}

// The values are drawn from z back to alpha. Another order would give the same random sequence a
// different geometry.
void RMCluster::SetRandomPoses(double L) {
  for (RigidMolecule& m : molecules_) {
    ExtCoord e;
    e[5] = L * rand01();
    e[4] = L * rand01();
    e[3] = L * rand01();
    e[2] = kTurn * rand01();
    e[1] = kTurn * rand01();
    e[0] = kTurn * rand01();
    m.SetExternalCoordinates(e);
  }
}

// The empty static model gives callers a valid reference for a cluster that has not been loaded.
const SitePairModel& RMCluster::Model() const {
  static const SitePairModel kNone;
  return model_ ? *model_ : kNone;
}

// Works in three passes: place all sites with their derivatives, sum the pair energies while
// collecting dE/d(position) per site, then project these onto the six pose values of each
// molecule. Only the scratch arrays and g are written, so the relaxation can try points without
// touching the stored poses.
double RMCluster::EnergyGrad(const double* xp, double* g) const {
  thread_local SiteScratch s;
  const SitePairModel& model = Model();
  const std::size_t nm = molecules_.size();
  const int total = model.Sites();
  s.Resize(static_cast<std::size_t>(total));

  for (std::size_t m = 0; m < nm; ++m) {
    const int first = model.First(static_cast<int>(m));
    // Each molecule writes its own stretch of the shared arrays: if its first site is 4, lab
    // starts at 12 and deriv at 72.
    molecules_[m].LabQuantityAt(xp + 6 * m, s.lab.data() + 3 * first, s.deriv.data() + 18 * first);
  }
  for (int a = 0; a < total; ++a) {
    s.x[a] = s.lab[3 * a];
    s.y[a] = s.lab[3 * a + 1];
    s.z[a] = s.lab[3 * a + 2];
    // The pair loop adds to these, and the scratch still holds the sums of the previous
    // evaluation.
    s.fx[a] = s.fy[a] = s.fz[a] = 0.0;
  }

  // Site a of molecule m against every site of the molecules after m: one
  // contiguous row, so the inner loop runs over plain arrays.
  const double* X = s.x.data();
  const double* Y = s.y.data();
  const double* Z = s.z.data();
  const double* Q = model.Charges();
  const double* RE = model.RootEpsilons();
  const double* HS = model.HalfSigmas();
  double* FX = s.fx.data();
  double* FY = s.fy.data();
  double* FZ = s.fz.data();
  double energy = 0.0;
  // Written as m + 1 < nm because nm is unsigned: nm - 1 would wrap round for an empty cluster.
  // The last molecule has no partner after it.
  for (std::size_t m = 0; m + 1 < nm; ++m) {
    // Starting at the next molecule leaves out pairs within a molecule and counts every other pair
    // once. With three molecules of 4 sites, sites 0 to 3 meet 4 to 11, and sites 4 to 7 meet 8 to
    // 11.
    const int rowStart = model.First(static_cast<int>(m) + 1);
    for (int a = model.First(static_cast<int>(m)); a < rowStart; ++a) {
      const double ax = X[a], ay = Y[a], az = Z[a];
      const SitePairModel::Site sa{Q[a], RE[a], HS[a]};
      // Sums for site a stay in local variables so that the loop can reduce them across vector
      // lanes; they are added to the arrays after the loop.
      double e = 0.0, fax = 0.0, fay = 0.0, faz = 0.0;
#pragma omp simd reduction(+ : e, fax, fay, faz)
      for (int b = rowStart; b < total; ++b) {
        const double dx = ax - X[b], dy = ay - Y[b], dz = az - Z[b];
        const SitePairModel::Pair c = SitePairModel::Mix(sa, {Q[b], RE[b], HS[b]});
        double w;
        // w is the slope dE/dr divided by r, so w times a component of the separation is that
        // component of the gradient.
        e += SitePairModel::EnergySlope(c, dx * dx + dy * dy + dz * dz, w);
        fax += w * dx;
        fay += w * dy;
        faz += w * dz;
        // Site b gets the opposite of what site a gets. Each b occurs once per row, so the vector
        // lanes never write to the same element.
        FX[b] -= w * dx;
        FY[b] -= w * dy;
        FZ[b] -= w * dz;
      }
      energy += e;
      FX[a] += fax;
      FY[a] += fay;
      FZ[a] += faz;
    }
  }

  // Chain rule once per site: the force on a site against its derivative block.
  for (std::size_t m = 0; m < nm; ++m) {
    double* gm = g + 6 * m;
    for (int k = 0; k < 6; ++k) gm[k] = 0.0;
    for (int a = model.First(static_cast<int>(m)); a < model.First(static_cast<int>(m) + 1); ++a) {
      const double* d = s.deriv.data() + 18 * a;
      // The rows for x, y and z start at 0, 6 and 12 of the block; the first three columns are the
      // angles.
      for (int k = 0; k < 3; ++k) gm[k] += FX[a] * d[k] + FY[a] * d[6 + k] + FZ[a] * d[12 + k];
      // The columns for the centre are 1 on the diagonal and 0 elsewhere, so the products reduce
      // to plain sums over the sites.
      gm[3] += FX[a];
      gm[4] += FY[a];
      gm[5] += FZ[a];
    }
  }
  return energy;
}

// Evaluates a copy of the current poses. grad is sized here because EnergyGrad writes through a
// bare pointer.
void RMCluster::ComputEnergyGrad(double& energy, std::vector<double>& grad) {
  grad.assign(6 * molecules_.size(), 0.0);
  const std::vector<double> x = GeteCoords();
  energy = energy_ = EnergyGrad(x.data(), grad.data());
}

void RMCluster::GeteCoordsArray(double* x) const {
  for (std::size_t m = 0; m < molecules_.size(); ++m) {
    const ExtCoord& e = molecules_[m].ExternalCoordinates();
    for (int k = 0; k < 6; ++k) x[6 * m + k] = e[k];
  }
}

void RMCluster::SeteCoordsArray(const double* x) {
  for (std::size_t m = 0; m < molecules_.size(); ++m) {
    ExtCoord e;
    for (int k = 0; k < 6; ++k) e[k] = x[6 * m + k];
    molecules_[m].SetExternalCoordinates(e);
  }
}

std::vector<double> RMCluster::GeteCoords() const {
  std::vector<double> x(6 * molecules_.size());
  GeteCoordsArray(x.data());
  return x;
}

// Relax changes x in place, and x is then stored with the energy it returned. The result is 0 in
// every case and says nothing about convergence.
int RMCluster::LocalOptimization() {
  std::vector<double> x = GeteCoords();
  // The relaxation hands back the point it ends at with that point's energy,
  // also when the minimizer gives up; geometry and energy stay one state.
  const double e =
      Relaxation::Relax(x, [this](const double* v, double* g) { return EnergyGrad(v, g); });
  SeteCoordsArray(x.data());
  energy_ = e;
  return 0;
}

// With a ceiling of -100.0, a loose energy of -99.95 passes the limit of -99.9 and is relaxed on,
// while -99.8 is dropped.
bool RMCluster::RelaxUnlessAbove(double ceiling) {
  if (!std::isinf(ceiling)) {
    std::vector<double> x = GeteCoords();
    const double e = Relaxation::Relax(
        x, [this](const double* v, double* g) { return EnergyGrad(v, g); }, kLooseTolerance);
    // Stored before the test: a rejected structure keeps a matching geometry and energy, and
    // LocalOptimization below goes on from this point instead of the original one.
    SeteCoordsArray(x.data());
    energy_ = e;
    // A failed relaxation (NaN) is not below anything either.
    if (!(e <= ceiling + kLooseSlack)) return false;
  }
  LocalOptimization();
  return true;
}

std::vector<double> RMCluster::LabPositions() const {
  std::vector<std::string> symbols;
  std::vector<double> xyz;
  LabSites(symbols, xyz);
  return xyz;
}

// Each pair energy is credited in full to both partners, so the entries add up to twice the
// cluster energy. Pair energies of -5, -3 and -1 for (0,1), (0,2) and (1,2) give -8, -6 and -4, in
// sum -18 for a cluster energy of -9.
std::vector<double> RMCluster::MoleculeEnergies(const std::vector<double>& lab) const {
  const SitePairModel& model = Model();
  const int nm = static_cast<int>(molecules_.size());
  std::vector<double> e(static_cast<std::size_t>(nm), 0.0);
  for (int i = 0; i < nm; ++i) {
    for (int j = i + 1; j < nm; ++j) {
      double pair = 0.0;
      for (int a = model.First(i); a < model.First(i + 1); ++a) {
        const SitePairModel::Site sa = model.At(a);
        const double* ra = &lab[3 * static_cast<std::size_t>(a)];
        for (int b = model.First(j); b < model.First(j + 1); ++b) {
          const double* rb = &lab[3 * static_cast<std::size_t>(b)];
          const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
          pair += SitePairModel::Energy(SitePairModel::Mix(sa, model.At(b)),
                                        dx * dx + dy * dy + dz * dz);
        }
      }
      e[static_cast<std::size_t>(i)] += pair;
      e[static_cast<std::size_t>(j)] += pair;
    }
  }
  return e;
}

// The sites of m come from pose alone; its entries in lab and present are ignored, so a molecule
// can be tried elsewhere without updating either. The entries of lab for absent molecules are not
// read, but must still be there to keep the indices right.
double RMCluster::MoleculeEnergyAt(int m, const double* pose, const std::vector<double>& lab,
                                   const std::vector<char>& present) const {
  const SitePairModel& model = Model();
  const int first = model.First(m), n = model.First(m + 1) - first;
  thread_local std::vector<double> own;
  own.resize(3 * static_cast<std::size_t>(n));
  // A null derivative pointer asks for positions only.
  molecules_[static_cast<std::size_t>(m)].LabQuantityAt(pose, own.data(), nullptr);
  double e = 0.0;
  for (int j = 0; j < model.Molecules(); ++j) {
    if (j == m || !present[static_cast<std::size_t>(j)]) continue;
    for (int a = 0; a < n; ++a) {
      const SitePairModel::Site sa = model.At(first + a);
      const double* ra = &own[3 * static_cast<std::size_t>(a)];
      for (int b = model.First(j); b < model.First(j + 1); ++b) {
        const double* rb = &lab[3 * static_cast<std::size_t>(b)];
        const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
        e +=
            SitePairModel::Energy(SitePairModel::Mix(sa, model.At(b)), dx * dx + dy * dy + dz * dz);
      }
    }
  }
  return e;
}

// Appends molecule after molecule, which is the site order of the model; MoleculeEnergies and
// MoleculeEnergyAt index the positions by it.
void RMCluster::LabSites(std::vector<std::string>& symbols, std::vector<double>& xyz) const {
  symbols.clear();
  xyz.clear();
  std::vector<double> lab;
  for (const RigidMolecule& m : molecules_) {
    lab.resize(3 * static_cast<std::size_t>(m.GetNAtoms()));
    m.LabQuantity(lab.data(), nullptr);
    symbols.insert(symbols.end(), m.GetSymbols().begin(), m.GetSymbols().end());
    xyz.insert(xyz.end(), lab.begin(), lab.end());
  }
}

// The whole text is built in memory before the file is written. Poses are rounded to eight
// decimals, so a cluster loaded again can differ slightly from the one saved.
void RMCluster::SaveAsCluster(const std::string& fileName) const {
  std::string text;
  Appendf(text, "%d\n", static_cast<int>(components_.size()));
  for (const auto& [molecule, count] : components_)
    Appendf(text, "%-30s%15d\n", molecule.c_str(), count);
  // Takes the place of the start line that LoadRMCluster reads between the components and the
  // poses; without it the first pose would be swallowed.
  Appendf(text, "Energy: %15.8f\n", energy_);
  for (const RigidMolecule& m : molecules_) {
    const ExtCoord& e = m.ExternalCoordinates();
    Appendf(text, "%15.8f %15.8f %15.8f %15.8f %15.8f %15.8f\n", e[0], e[1], e[2], e[3], e[4],
            e[5]);
  }
  if (!WriteTextFile(fileName, text)) {
    SaveFailure(fileName);
  }
}

void RMCluster::SaveAsXYZ(const std::string& fileName) const {
  std::vector<std::string> symbols;
  std::vector<double> xyz;
  LabSites(symbols, xyz);
  if (!WriteXYZFile(fileName, EnergyLine(energy_), symbols, xyz, RigidStyle())) {
    SaveFailure(fileName);
  }
}

void RMCluster::SaveAsGJF(const std::string& fileName) const {
  std::vector<std::string> symbols;
  std::vector<double> xyz;
  LabSites(symbols, xyz);
  if (!WriteGJFFile(fileName, EnergyLine(energy_), symbols, xyz, RigidStyle())) {
    SaveFailure(fileName);
  }
}

// A failed save ends the run, so the files after it are not written.
void RMCluster::SaveRMCluster(const std::string& baseName) const {
  SaveAsCluster(baseName + ".cluster");
  SaveAsXYZ(baseName + ".xyz");
  SaveAsGJF(baseName + ".gjf");
}

// This and the equality below judge by the stored energy alone. Clusters of different geometry can
// be equal, and a stale energy gives a meaningless order.
bool RMCluster::operator<(const RMCluster& other) const {
  return BeeColony::Lower(energy_, other.energy_);
}

bool RMCluster::operator==(const RMCluster& other) const {
  return BeeColony::Same(energy_, other.energy_);
}

void RMCluster::random(RMCluster& c, double L) { c.SetRandomPoses(L); }

// An index out of range is ignored silently, and the stored energy is left as it was.
void RMCluster::perturbation(RMCluster& c, int m, int k, double shift) {
  if (m < 0 || m >= static_cast<int>(c.molecules_.size()) || k < 0 || k > 5) return;
  ExtCoord e = c.molecules_[static_cast<std::size_t>(m)].ExternalCoordinates();
  e[k] += shift;
  c.molecules_[static_cast<std::size_t>(m)].SetExternalCoordinates(e);
}

// Takes the mean of the three parents and adds their differences, weighted by the differences of
// p1, p2 and p3. Equal weights give the plain mean. For values 0, 3, 6 with weights 1, 1, 2 the
// factors are 0, 0.25 and -0.25, and the result is 3 - 0.75 - 1.5 = 0.75. The sum of the weights
// must not be 0, as it is divided by.
void RMCluster::cross3p(const RMCluster& A, const RMCluster& B, const RMCluster& C, double p1,
                        double p2, double p3, RMCluster& out) {
  if (A.nrms_ != B.nrms_ || A.nrms_ != C.nrms_ || A.molecules_.size() != B.molecules_.size() ||
      A.molecules_.size() != C.molecules_.size()) {
    RunStatus::ErrorTermination("Invalid cross3p operation: nrms = (%d, %d, %d).", A.nrms_, B.nrms_,
                                C.nrms_);
  }
  // Copies of all the parents' coordinates, taken before out is written, so out may be one of the
  // parents.
  const std::vector<double> a = A.GeteCoords(), b = B.GeteCoords(), c = C.GeteCoords();
  const double P = p1 + p2 + p3;
  const double wAB = (p2 - p1) / P, wBC = (p3 - p2) / P, wCA = (p1 - p3) / P;
  std::vector<double> x(a.size());
  for (std::size_t j = 0; j < x.size(); ++j) {
    x[j] =
        (a[j] + b[j] + c[j]) / 3 + wAB * (a[j] - b[j]) + wBC * (b[j] - c[j]) + wCA * (c[j] - a[j]);
  }
  // Brings over the molecules, the components and the shared model, but also the energy of A,
  // which does not belong to the new coordinates.
  if (&out != &A) out = A;
  out.SeteCoordsArray(x.data());
}

// Moves E by the scaled difference of two pairs: with e = 1, F = 0.5 and a, b, c, d = 4, 2, 3, 1
// the new value is 2. Angles are treated as plain numbers and are not wrapped.
void RMCluster::cross5p(const RMCluster& A, const RMCluster& B, const RMCluster& C,
                        const RMCluster& D, const RMCluster& E, double F, RMCluster& out) {
  const std::size_t n = A.molecules_.size();
  if (A.nrms_ != B.nrms_ || A.nrms_ != C.nrms_ || A.nrms_ != D.nrms_ || A.nrms_ != E.nrms_ ||
      B.molecules_.size() != n || C.molecules_.size() != n || D.molecules_.size() != n ||
      E.molecules_.size() != n) {
    RunStatus::ErrorTermination("Invalid cross5p operation: nrms = (%d, %d, %d, %d, %d).", A.nrms_,
                                B.nrms_, C.nrms_, D.nrms_, E.nrms_);
  }
  const std::vector<double> a = A.GeteCoords(), b = B.GeteCoords(), c = C.GeteCoords(),
                            d = D.GeteCoords(), e = E.GeteCoords();
  // The result is gathered apart from out, which may be one of the five parents.
  std::vector<double> x(a.size());
  for (std::size_t j = 0; j < x.size(); ++j) x[j] = e[j] + F * (a[j] + b[j] - c[j] - d[j]);
  if (&out != &A) out = A;
  out.SeteCoordsArray(x.data());
}

}  // namespace melliflux
