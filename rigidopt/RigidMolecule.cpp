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

// Values beyond the bounds of physical sense are rejected with the message
// of their line, like a malformed one.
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
  auto kind = std::make_shared<Kind>();
  kind->comment = file.Next();

  // Nothing is reserved from the count: a huge count in a short file ends at
  // its first missing line, before any memory is spent on it.
  for (int i = 0; i < count; ++i) {
    const std::string& line = file.Next();
    std::string symbol;
    double x = 0.0, y = 0.0, z = 0.0;
    if (!MatchAtomLine(line, symbol, x, y, z) || !(std::fabs(x) <= kMaxCoordinate) ||
        !(std::fabs(y) <= kMaxCoordinate) || !(std::fabs(z) <= kMaxCoordinate)) {
      RunStatus::ErrorTermination(
          "Incorrect XYZ file [ %s ] format near: \" %s \". Correct example: \" C 3.4 5.2 7.9 \".",
          fileName.c_str(), line.c_str());
    }
    kind->symbols.push_back(symbol);
    kind->internal.push_back(x);
    kind->internal.push_back(y);
    kind->internal.push_back(z);
  }
  kind->natoms = count;
  Centre(*kind);

  kind->forceName = file.Next();
  for (int i = 0; i < count; ++i) {
    const std::string& line = file.Next();
    std::vector<double> values;
    // A negative epsilon has no square root: the pair energies would be NaN.
    if (!MatchNumbers(triminput(line), "rrr", values) || !AllFinite(values) ||
        !(std::fabs(values[0]) <= kMaxCharge) || !(values[1] >= 0.0) ||
        !(values[1] <= kMaxEpsilon) || !(std::fabs(values[2]) <= kMaxSigma)) {
      RunStatus::ErrorTermination(
          "Incorrect XYZ file [ %s ] format near: \" %s \".Correct example: \" +2.4 1.0455 3.55 "
          "# S in SO4(2-) \".",
          fileName.c_str(), line.c_str());
    }
    kind->parameters.insert(kind->parameters.end(), values.begin(), values.end());
  }
  kind_ = std::move(kind);
}

void RigidMolecule::Centre(Kind& kind) {
  const int n = kind.natoms;
  if (n <= 0) return;
  double c[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) {
    for (int d = 0; d < 3; ++d) c[d] += kind.internal[3 * i + d];
  }
  for (int d = 0; d < 3; ++d) c[d] /= n;
  for (int i = 0; i < n; ++i) {
    for (int d = 0; d < 3; ++d) kind.internal[3 * i + d] -= c[d];
  }
}

void RigidMolecule::MoveToCenter() {
  if (!kind_) return;
  // The copies share their data: this one gets its own.
  auto centred = std::make_shared<Kind>(*kind_);
  Centre(*centred);
  kind_ = std::move(centred);
}

const RigidMolecule::Kind& RigidMolecule::Data() const {
  static const Kind kNone;
  return kind_ ? *kind_ : kNone;
}

double RigidMolecule::SharedBytes() const {
  const Kind& k = Data();
  double bytes = sizeof(Kind) + k.comment.capacity() + k.forceName.capacity() +
                 sizeof(double) * static_cast<double>(k.internal.capacity() + k.parameters.capacity());
  for (const std::string& symbol : k.symbols) bytes += sizeof(std::string) + symbol.capacity();
  return bytes;
}

void RigidMolecule::GetLabQuantity(std::vector<double>& lab, std::vector<double>& deriv) const {
  lab.clear();
  deriv.clear();
  lab.resize(3 * static_cast<std::size_t>(GetNAtoms()));
  deriv.resize(18 * static_cast<std::size_t>(GetNAtoms()));
  LabQuantity(lab.data(), deriv.data());
}

void RigidMolecule::LabQuantityAt(const double* pose, double* lab, double* deriv) const {
  // One sine and cosine per angle serves every site.
  const double ca = std::cos(pose[0]), sa = std::sin(pose[0]);
  const double cb = std::cos(pose[1]), sb = std::sin(pose[1]);
  const double cg = std::cos(pose[2]), sg = std::sin(pose[2]);
  const double cx = pose[3], cy = pose[4], cz = pose[5];
  const Kind& kind = Data();
  const double* internal = kind.internal.data();
  for (int i = 0; i < kind.natoms; ++i) {
    const double x0 = internal[3 * i], y0 = internal[3 * i + 1], z0 = internal[3 * i + 2];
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
