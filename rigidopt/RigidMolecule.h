#ifndef MELLIFLUX_RIGIDOPT_RIGIDMOLECULE_H
#define MELLIFLUX_RIGIDOPT_RIGIDMOLECULE_H

#include <string>
#include <vector>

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
// parameters (charge in elementary charges, epsilon in kJ/mol, sigma in
// ångström, per site in site order) and the pose that places it in the
// laboratory frame.
class RigidMolecule {
 public:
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

  int GetNAtoms() const { return natoms_; }
  const std::string& GetComments() const { return comment_; }
  const std::vector<double>& GetInternalCoordinates() const { return internal_; }
  const std::vector<std::string>& GetSymbols() const { return symbols_; }
  const std::string& GetForceName() const { return forceName_; }
  const std::vector<double>& GetParameters() const { return parameters_; }

 private:
  int natoms_ = 0;
  std::string comment_;
  std::vector<double> internal_;
  std::vector<std::string> symbols_;
  ExtCoord ext_;
  std::string forceName_;
  std::vector<double> parameters_;
};

}  // namespace melliflux

#endif
