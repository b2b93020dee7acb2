/*
 * Computes energies and relaxations by passing structures to shell commands through files. The
 * constructor loads two command blocks; ComputeEnergy and LocalOptimization then share
 * ComputationByExternalProgram and differ only in the block it runs and in whose coordinates it
 * overwrites. That method checks, writes, runs, reads and deletes in this order, and the computing
 * methods change no member.
 */
#include "ForceFieldExternalProgram.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "ExchangeProtocol.h"
#include "ParameterFile.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

const char* const kInputEnding = ".xyz";
const char* const kOutputEnding = ".out";

// The second line of the input file: the number 1.0 in "%15.8f".
std::string InputSecondLine() {
  // The text is five spaces and "1.00000000", 15 characters plus the terminator, so 32 bytes are
  // enough.
  char line[32];
  std::snprintf(line, sizeof line, "%15.8f", 1.0);
  return line;
}

}  // namespace

ForceFieldExternalProgram::ForceFieldExternalProgram(const std::string& path) {
  ParameterFile file(path);
  N = file.N();
  DOF = 3 * N;
  // A null pointer stands for the end of the file, which lets the block reader stop without asking
  // for a line that does not exist.
  const auto nextLine = [&file]() -> const std::string* {
    return file.AtEnd() ? nullptr : &file.NextLine();
  };
  // Both calls advance the same reader, so their order must match the file: swapped, relaxations
  // would run the energy commands.
  if (!ReadMarkedBlock(nextLine, optcmds)) file.FormatError("");
  if (!ReadMarkedBlock(nextLine, energycmds)) file.FormatError("");
}

double ForceFieldExternalProgram::EnergyGrad(const std::vector<double>&,
                                             std::vector<double>&) const {
  RunStatus::ErrorTermination(
      "It is not allowed to call EnergyGrad in class ForceFieldExternalProgram.");
}

double ForceFieldExternalProgram::ComputeEnergy(const std::vector<double>& x,
                                                const std::vector<std::string>& symbols,
                                                const std::string& basename) const {
  // The shared path writes the program's coordinates back into its argument; the copy takes them,
  // so the caller's x keeps its values.
  std::vector<double> copy = x;
  return ComputationByExternalProgram(copy, symbols, basename, false);
}

double ForceFieldExternalProgram::LocalOptimization(std::vector<double>& x,
                                                    const std::vector<std::string>& symbols,
                                                    const std::string& basename) const {
  return ComputationByExternalProgram(x, symbols, basename, true);
}

double ForceFieldExternalProgram::ComputationByExternalProgram(
    std::vector<double>& x, const std::vector<std::string>& symbols, const std::string& basename,
    bool relax) const {
  // Comes first, so a configuration that does not fit DOF never reaches the disk.
  CheckConfiguration(x, DOF);
  const ExchangeFiles files = NameExchangeFiles(basename, kInputEnding, kOutputEnding);
  WriteInputXYZFile(x, symbols, files.input);
  if (!RunExternalProgram(relax ? optcmds : energycmds, files.input, files.output, basename)) {
    // No output is read on this path, so x is still the input structure. The infinite energy
    // compares above every finite one.
    DeleteTmpFiles(files.input, files.output);
    return std::numeric_limits<double>::infinity();
  }
  double energy = 0.0;
  // Has to precede the deletion, which removes the file being read.
  ReadOutputXYZFile(x, energy, files.output);
  DeleteTmpFiles(files.input, files.output);
  return energy;
}

void ForceFieldExternalProgram::WriteInputXYZFile(const std::vector<double>& x,
                                                  const std::vector<std::string>& symbols,
                                                  const std::string& path) const {
  WriteExchangeInput(path, InputSecondLine(), symbols, x);
}

bool ForceFieldExternalProgram::RunExternalProgram(const std::string& commands,
                                                   const std::string& inputPath,
                                                   const std::string& outputPath,
                                                   const std::string& basename) const {
  return RunCommandLines(SplitLines(commands), inputPath, outputPath, basename);
}

void ForceFieldExternalProgram::ReadOutputXYZFile(std::vector<double>& x, double& energy,
                                                  const std::string& path) const {
  // The result is complete before energy and x are assigned, so neither is set from a partly read
  // file.
  ExchangeOutput result = ReadExchangeOutput(path, N, kTolerateNothing);
  energy = result.energy;
  x = std::move(result.coordinates);
}

void ForceFieldExternalProgram::DeleteTmpFiles(const std::string& inputPath,
                                               const std::string& outputPath) const {
  RemoveExchangeFiles(inputPath, outputPath);
}

}  // namespace melliflux
