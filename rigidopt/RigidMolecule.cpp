#include "RigidMolecule.h"

#include <cmath>

#include "LineGrammar.h"
#include "RunStatus.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

bool AllFinite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

}  // namespace

void RigidMolecule::LoadMolecule(const std::string& fileName) {
  TextFile file;
  if (!file.Open(fileName)) {
    RunStatus::ErrorTermination("Fail to open file [ %s ] to load internal coordinates.",
                                fileName.c_str());
  }
  const std::string countLine = file.Next();
  int count = 0;
  if (!MatchInteger(countLine, count)) {
    RunStatus::ErrorTermination(
        "Incorrect XYZ file [ %s ] format near: \" %s \". Correct example: \" 12 \".",
        fileName.c_str(), countLine.c_str());
  }
  if (count < 1) {
    RunStatus::ErrorTermination("Invalid number of atoms (%d): A positive integer is required.",
                                count);
  }
  comment_ = file.Next();

  // Nothing is reserved from the count: a huge count in a short file ends at
  // its first missing line, before any memory is spent on it.
  internal_.clear();
  symbols_.clear();
  for (int i = 0; i < count; ++i) {
    const std::string& line = file.Next();
    std::string symbol;
    double x = 0.0, y = 0.0, z = 0.0;
    if (!MatchAtomLine(line, symbol, x, y, z) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(z)) {
      RunStatus::ErrorTermination(
          "Incorrect XYZ file [ %s ] format near: \" %s \". Correct example: \" C 3.4 5.2 7.9 \".",
          fileName.c_str(), line.c_str());
    }
    symbols_.push_back(symbol);
    internal_.push_back(x);
    internal_.push_back(y);
    internal_.push_back(z);
  }
  natoms_ = count;
  MoveToCenter();

  forceName_ = file.Next();
  parameters_.clear();
  for (int i = 0; i < count; ++i) {
    const std::string& line = file.Next();
    std::vector<double> values;
    // A negative epsilon has no square root: the pair energies would be NaN.
    if (!MatchNumbers(triminput(line), "rrr", values) || !AllFinite(values) || values[1] < 0.0) {
      RunStatus::ErrorTermination(
          "Incorrect XYZ file [ %s ] format near: \" %s \".Correct example: \" +2.4 1.0455 3.55 "
          "# S in SO4(2-) \".",
          fileName.c_str(), line.c_str());
    }
    parameters_.insert(parameters_.end(), values.begin(), values.end());
  }
}

void RigidMolecule::MoveToCenter() {
  if (natoms_ <= 0) return;
  double c[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < natoms_; ++i) {
    for (int d = 0; d < 3; ++d) c[d] += internal_[3 * i + d];
  }
  for (int d = 0; d < 3; ++d) c[d] /= natoms_;
  for (int i = 0; i < natoms_; ++i) {
    for (int d = 0; d < 3; ++d) internal_[3 * i + d] -= c[d];
  }
}

void RigidMolecule::GetLabQuantity(std::vector<double>& lab, std::vector<double>& deriv) const {
  lab.clear();
  deriv.clear();
  lab.resize(3 * static_cast<std::size_t>(natoms_));
  deriv.resize(18 * static_cast<std::size_t>(natoms_));
  LabQuantity(lab.data(), deriv.data());
}

void RigidMolecule::LabQuantityAt(const double* pose, double* lab, double* deriv) const {
  // One sine and cosine per angle serves every site.
  const double ca = std::cos(pose[0]), sa = std::sin(pose[0]);
  const double cb = std::cos(pose[1]), sb = std::sin(pose[1]);
  const double cg = std::cos(pose[2]), sg = std::sin(pose[2]);
  const double cx = pose[3], cy = pose[4], cz = pose[5];
  for (int i = 0; i < natoms_; ++i) {
    const double x0 = internal_[3 * i], y0 = internal_[3 * i + 1], z0 = internal_[3 * i + 2];
    // A turn about z by alpha, one in the plane of P and z by beta, one about z by gamma.
    const double P = ca * x0 + sa * y0;
    const double F = -sa * x0 + ca * y0;
    const double Q = cb * P + sb * z0;
    const double U = -sb * P + cb * z0;
    lab[3 * i] = cx + cg * Q + sg * F;
    lab[3 * i + 1] = cy - sg * Q + cg * F;
    lab[3 * i + 2] = cz + U;
    if (deriv == nullptr) continue;
    double* d = deriv + 18 * i;
    d[0] = cg * cb * F - sg * P;
    d[1] = cg * U;
    d[2] = -sg * Q + cg * F;
    d[3] = 1.0;
    d[4] = 0.0;
    d[5] = 0.0;
    d[6] = -sg * cb * F - cg * P;
    d[7] = -sg * U;
    d[8] = -cg * Q - sg * F;
    d[9] = 0.0;
    d[10] = 1.0;
    d[11] = 0.0;
    d[12] = -sb * F;
    d[13] = -Q;
    d[14] = 0.0;
    d[15] = 0.0;
    d[16] = 0.0;
    d[17] = 1.0;
  }
}

}  // namespace melliflux
