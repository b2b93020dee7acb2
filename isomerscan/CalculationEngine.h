#ifndef MELLIFLUX_ISOMERSCAN_CALCULATIONENGINE_H
#define MELLIFLUX_ISOMERSCAN_CALCULATIONENGINE_H

#include <string>
#include <vector>

#include "Cluster.h"

namespace melliflux {

// Relaxes one structure with the user's command lines through the suite's
// exchange protocol, with the isomer search's file endings (".xxxxxyz",
// ".ooooout") and second input line ("Melliflux"). A calculation that left
// no usable result is tolerated: the structure gets a NaN energy and a status
// text, and the search goes on.
class CalculationEngine {
 public:
  static const char* const SucceedStatus;
  static const char* const NotUpdatedStatus;
  static const char* const StoppedStatus;

  // Writes the input file, runs the commands, reads the output file into the
  // cluster and removes both files; returns the cluster's energy.
  double LocalOptimization(Cluster& cluster, std::string& status, const std::string& basename,
                           const std::vector<std::string>& commands) const;

  void WriteInputXYZFile(const Cluster& cluster, const std::string& path) const;
  // False when the calculation's time limit stopped it.
  bool RunExternalProgram(const std::vector<std::string>& commands, const std::string& inputPath,
                          const std::string& outputPath, const std::string& basename) const;
  // A line 2 that is no energy becomes the status, its control characters
  // shown as escapes (VisibleControls).
  void ReadOutputXYZFile(Cluster& cluster, std::string& status, const std::string& path) const;
  void DeleteTmpFiles(const std::string& inputPath, const std::string& outputPath) const;
};

}  // namespace melliflux

#endif
