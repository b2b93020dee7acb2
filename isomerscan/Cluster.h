#ifndef MELLIFLUX_ISOMERSCAN_CLUSTER_H
#define MELLIFLUX_ISOMERSCAN_CLUSTER_H

#include <string>
#include <vector>

namespace melliflux {

// A structure of the isomer search: element symbols, Cartesian coordinates
// (x, y, z per atom) and the energy the external program gave it (NaN after
// a failed calculation). Its size is set at run time; it computes nothing.
class Cluster {
 public:
  // Energies closer than this count as equal.
  static constexpr double threshold = 1e-5;

  Cluster() = default;

  int GetN() const { return N; }
  double GetEnergy() const { return energy; }
  const std::vector<double>& GetX() const { return X; }
  const std::vector<std::string>& GetSymbols() const { return symbols; }

  // Sets the atom count (positive) and empties coordinates and symbols.
  void SetN(int n);
  void SetX(const std::vector<double>& x);
  void SetSymbols(const std::vector<std::string>& s);
  void SetEnergy(double e) { energy = e; }

  // Moves the geometric centre (unweighted) to the origin.
  void MoveSC();

  // Energy alone decides, within threshold; a NaN energy is neither less
  // nor equal.
  bool operator<(const Cluster& other) const { return energy - other.energy < -threshold; }
  bool operator==(const Cluster& other) const;

  void SaveXYZ(const std::string& path) const;
  void SaveGJF(const std::string& path) const;
  // basename + ".gjf", then basename + ".xyz".
  void Save(const std::string& basename) const;
  // Reads count, symbols and coordinates of an XYZ file; the energy stays.
  void Load(const std::string& path);
  // Prints the atom lines to standard output.
  void Show() const;

 private:
  int N = 0;
  int DOF = 0;
  double energy = 0.0;
  std::vector<double> X;
  std::vector<std::string> symbols;
};

// Sorts by ascending energy with failed (NaN) structures last. Plain
// comparison of the values is a strict weak order, and it agrees with the
// tolerant operator< wherever that one decides.
void SortByEnergy(std::vector<Cluster>& clusters);

}  // namespace melliflux

#endif
