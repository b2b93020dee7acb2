/*
 * Relaxes one structure as a round trip through two exchange files. LocalOptimization names them,
 * writes the structure, runs the commands, then either reads the result back into the caller's
 * cluster or marks the run as stopped. The outcome travels in the cluster's energy and the status
 * text rather than in an error code: a finite energy goes with SucceedStatus, NaN with any other
 * text. The engine holds no state between calls, so the base name is what keeps the files of
 * parallel calls apart.
 */
#include "CalculationEngine.h"

#include <cmath>
#include <limits>

#include "ExchangeProtocol.h"
#include "tinyfun.h"

namespace melliflux {

namespace {
const char* const kInputEnding = ".xxxxxyz";
const char* const kOutputEnding = ".ooooout";
const char* const kInputSecondLine = "Melliflux";
}  // namespace

const char* const CalculationEngine::SucceedStatus = "Succeed";
const char* const CalculationEngine::NotUpdatedStatus =
    "The structure is not updated due to the calculation error.";
const char* const CalculationEngine::StoppedStatus =
    "The structure is not updated: the calculation was stopped at its time limit.";

double CalculationEngine::LocalOptimization(Cluster& cluster, std::string& status,
                                            const std::string& basename,
                                            const std::vector<std::string>& commands) const {
  const ExchangeFiles files = NameExchangeFiles(basename, kInputEnding, kOutputEnding);
  WriteInputXYZFile(cluster, files.input);
  if (RunExternalProgram(commands, files.input, files.output, basename)) {
    ReadOutputXYZFile(cluster, status, files.output);
  } else {
    status = StoppedStatus;
    // NaN replaces whatever energy the cluster came with; a fresh cluster would otherwise report
    // its default 0.0 as if it had been calculated. The coordinates stay as they were, since the
    // output file is not read.
    cluster.SetEnergy(std::numeric_limits<double>::quiet_NaN());
  }
  // Both outcomes pass here: the early return in ReadOutputXYZFile leaves only that method.
  DeleteTmpFiles(files.input, files.output);
  return cluster.GetEnergy();
}

void CalculationEngine::WriteInputXYZFile(const Cluster& cluster, const std::string& path) const {
  WriteExchangeInput(path, kInputSecondLine, cluster.GetSymbols(), cluster.GetX());
}

bool CalculationEngine::RunExternalProgram(const std::vector<std::string>& commands,
                                           const std::string& inputPath,
                                           const std::string& outputPath,
                                           const std::string& basename) const {
  return RunCommandLines(commands, inputPath, outputPath, basename);
}

void CalculationEngine::ReadOutputXYZFile(Cluster& cluster, std::string& status,
                                          const std::string& path) const {
  // The atom-line grammar rejects a coordinate beyond the range of a double,
  // so whatever comes back here is finite.
  const ExchangeOutput result =
      ReadExchangeOutput(path, cluster.GetN(), kTolerateNoCount | kTolerateNoEnergy);
  if (!result.countRead) {
    // A failed job leaves only its error text: the structure stays as it was.
    status = NotUpdatedStatus;
    cluster.SetEnergy(std::numeric_limits<double>::quiet_NaN());
    return;
  }
  if (result.energyRead && std::isfinite(result.energy)) {
    cluster.SetEnergy(result.energy);
    status = SucceedStatus;
  } else {
    cluster.SetEnergy(std::numeric_limits<double>::quiet_NaN());
    // The state column shows the line; a line from outside must not drive
    // the terminal.
    status = VisibleControls(result.energyLine);
  }
  // Also reached without a usable energy: the cluster then takes the new coordinates but keeps
  // NaN. SetX accepts them only with three values per atom.
  cluster.SetX(result.coordinates);
}

void CalculationEngine::DeleteTmpFiles(const std::string& inputPath,
                                       const std::string& outputPath) const {
  RemoveExchangeFiles(inputPath, outputPath);
}

}  // namespace melliflux
