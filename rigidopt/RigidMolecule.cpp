/*
 * Loads a rigid molecule from its file and turns poses into laboratory site positions. Loading
 * fills a private Kind, centres it and only then stores it behind the pointer to const, so that
 * copies can share it; a later centring works on a fresh copy. The accessors read through Data,
 * and the pose stays outside the shared part.
 */
#include "RigidMolecule.h"

#include <cmath>

#include "LineGrammar.h"
#include "PoseRotation.h"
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
    // The negated comparisons also turn away NaN, for which every comparison is false; a plain
    // test for values above the bound would let it through.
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
    const bool numbers = MatchNumbers(triminput(line), "rrr", values) && AllFinite(values);
    SiteParameters p;
    // values is indexed only after a successful match; the test below looks at numbers first, so
    // the defaults of p are never judged in its place.
    if (numbers) p = SiteParameters{values[0], values[1], values[2]};
    // A negative epsilon has no square root: the pair energies would be NaN.
    if (!numbers || !(std::fabs(p.charge) <= kMaxCharge) || !(p.epsilon >= 0.0) ||
        !(p.epsilon <= kMaxEpsilon) || !(std::fabs(p.sigma) <= kMaxSigma)) {
      RunStatus::ErrorTermination(
          "Incorrect XYZ file [ %s ] format near: \" %s \".Correct example: \" +2.4 1.0455 3.55 "
          "# S in SO4(2-) \".",
          fileName.c_str(), line.c_str());
    }
    kind->sites.push_back(p);
  }
  kind_ = std::move(kind);
}

// Every site counts the same, whatever its element: x values 1, 2 and 6 have the mean 3 and become
// -2, -1 and 3.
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

// Before a load there is no Kind; the static empty one gives the accessors something lasting to
// return references to, with zero atoms.
const RigidMolecule::Kind& RigidMolecule::Data() const {
  static const Kind kNone;
  return kind_ ? *kind_ : kNone;
}

double RigidMolecule::SharedBytes() const {
  const Kind& k = Data();
  double bytes = sizeof(Kind) + k.comment.capacity() + k.forceName.capacity() +
                 sizeof(double) * static_cast<double>(k.internal.capacity()) +
                 sizeof(SiteParameters) * static_cast<double>(k.sites.capacity());
  for (const std::string& symbol : k.symbols) bytes += sizeof(std::string) + symbol.capacity();
  return bytes;
}

void RigidMolecule::GetLabQuantity(std::vector<double>& lab, std::vector<double>& deriv) const {
  // Clearing first makes resize zero every element, so no value of an earlier call is left.
  lab.clear();
  deriv.clear();
  lab.resize(3 * static_cast<std::size_t>(GetNAtoms()));
  deriv.resize(18 * static_cast<std::size_t>(GetNAtoms()));
  LabQuantity(lab.data(), deriv.data());
}

void RigidMolecule::LabQuantityAt(const double* pose, double* lab, double* deriv) const {
  // The rotation is built once from the three angles and serves every site. Site 2 writes lab[6]
  // to lab[8] and deriv[36] to deriv[53]; a null deriv must be passed on as null, not as an offset
  // from it.
  const PoseRotation rotation(pose);
  const Kind& kind = Data();
  const double* internal = kind.internal.data();
  for (int i = 0; i < kind.natoms; ++i) {
    rotation.Place(pose + 3, internal + 3 * i, lab + 3 * i,
                   deriv == nullptr ? nullptr : deriv + 18 * i);
  }
}

}  // namespace melliflux
