#ifndef MELLIFLUX_ISOMERSCAN_STRUCTUREGENERATOR_H
#define MELLIFLUX_ISOMERSCAN_STRUCTUREGENERATOR_H

#include <map>
#include <string>
#include <vector>

#include "Cluster.h"
#include "Vec3D.h"

namespace melliflux {

// Element symbol -> atom count, in ascending byte order of the symbols.
using Formula = std::map<std::string, int>;

// Makes the starting structures of the isomer search: atoms on randomly
// chosen sites of a template (line, ring, plane, cube, sphere), or, once
// enough relaxed structures have come back, a splice of two of the best.
class StructureGenerator {
 public:
  // Spacing of the template sites, in the length unit of the coordinates.
  static constexpr double dL = 1.7;
  // Samples kept, and the number needed before splicing starts.
  static constexpr int TrainSetSize = 10;
  // Template sites allowed at most; keeps absurd dimensions from exhausting memory.
  static constexpr long long MaxSites = 1000000;

  StructureGenerator() = default;

  // Builds the template sites for the structure type and N atoms; once per object.
  void Initialization(const std::string& type, int N);
  // A random site choice (about four in five) or a splice of the samples.
  void OneCluster(const Formula& formula, Cluster& cluster);
  void RandomCluster(const Formula& formula, Cluster& cluster);
  void RationCluster(const Formula& formula, Cluster& cluster);
  // Keeps a copy; beyond TrainSetSize the highest energy (failed ones first) goes.
  void AddSample(const Cluster& cluster);

  void Initialization_line(int N);
  void Initialization_ring(int N);
  void Initialization_plane(int N, int a, int b);
  void Initialization_cube(int N, int a, int b, int c);
  void Initialization_sphere(int N);
  void Initialization_incremental(int N, const std::string& file);

  const std::vector<geom::Vec3D>& Sites() const { return sites; }
  // The template sites in their current order (every random choice shuffles
  // them further): what a continued scan must take back.
  void SetSites(const std::vector<geom::Vec3D>& s) { sites = s; }
  const std::vector<Cluster>& Samples() const { return samples; }

 private:
  bool initialized = false;
  std::vector<geom::Vec3D> sites;
  std::vector<Cluster> samples;
};

}  // namespace melliflux

#endif
