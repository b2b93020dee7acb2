#ifndef MELLIFLUX_RIGIDOPT_RIGIDMOLECULE_H
#define MELLIFLUX_RIGIDOPT_RIGIDMOLECULE_H

#include <memory>
#include <string>
#include <vector>

#include "SitePairModel.h"

namespace melliflux {

// The pose of a rigid molecule in the laboratory frame: three rotation
// angles (radian, used as they are, never wrapped) and the centre (ångström).
struct ExtCoord {
  double v[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // alpha, beta, gamma, x, y, z

  double& operator[](int k) { return v[k]; }
  double operator[](int k) const { return v[k]; }
};

// One rigid molecule: its sites (element symbols, coordinates in the
// molecule's own frame with their mean at the origin), their force-field
// parameters (per site in site order) and the pose that places it in the
// laboratory frame. Everything but the pose is read once per molecule file
// and shared by every copy: a cluster of thousands of copies, and every
// cluster of a population, holds one comment line, one set of symbols and
// parameters per molecule kind.
class RigidMolecule {
 public:
  // Bounds of physical sense on a molecule file's values: beyond them no
  // real molecule lies, and a search would only spend its time on
  // energies beyond any number (elementary charges, kJ/mol, ångström).
  static constexpr double kMaxCharge = 100.0;
  static constexpr double kMaxEpsilon = 1e5;
  static constexpr double kMaxSigma = 100.0;
  static constexpr double kMaxCoordinate = 1e4;

  // Reads the molecule file and centres the molecule; the pose is kept.
  void LoadMolecule(const std::string& fileName);
  // Moves the unweighted mean of the sites to the origin of the molecule frame.
  void MoveToCenter();

  // lab receives x, y, z of every site in the laboratory frame (3n values),
  // deriv the 3 x 6 block of their derivatives with respect to the pose, row
  // by row (rows x, y, z; columns alpha, beta, gamma, x, y, z), 18 per site.
  void GetLabQuantity(std::vector<double>& lab, std::vector<double>& deriv) const;
  // The same into arrays of 3n and 18n doubles; deriv may be null.
  void LabQuantity(double* lab, double* deriv) const { LabQuantityAt(ext_.v, lab, deriv); }
  // The same for the pose given as six values instead of the stored one.
  void LabQuantityAt(const double* pose, double* lab, double* deriv) const;

  void SetExternalCoordinates(const ExtCoord& e) { ext_ = e; }
  void GetExternalCoordinates(ExtCoord& e) const { e = ext_; }
  const ExtCoord& ExternalCoordinates() const { return ext_; }

  int GetNAtoms() const { return Data().natoms; }
  const std::string& GetComments() const { return Data().comment; }
  const std::vector<double>& GetInternalCoordinates() const { return Data().internal; }
  const std::vector<std::string>& GetSymbols() const { return Data().symbols; }
  const std::string& GetForceName() const { return Data().forceName; }
  const std::vector<SiteParameters>& GetSiteParameters() const { return Data().sites; }
  // Bytes of the data that the copies of this molecule share.
  double SharedBytes() const;

 private:
  // What a molecule file gives; never changed once shared.
  struct Kind {
    int natoms = 0;
    std::string comment;
    std::vector<double> internal;
    std::vector<std::string> symbols;
    std::string forceName;
    std::vector<SiteParameters> sites;
  };
  static void Centre(Kind& kind);
  const Kind& Data() const;

  std::shared_ptr<const Kind> kind_;
  ExtCoord ext_;
};

}  // namespace melliflux

#endif
