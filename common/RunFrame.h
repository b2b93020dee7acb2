#ifndef MELLIFLUX_COMMON_RUNFRAME_H
#define MELLIFLUX_COMMON_RUNFRAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "ABCparam.h"
#include "ProgramOptions.h"

namespace melliflux {

// The pieces of an optimizer run that atomopt and rigidopt print and do the
// same way around their own search (isomerscan starts the same way too).
class RunFrame {
 public:
  // The start of a run: RunStatus::Start, the random numbers
  // (PrintRandomTest), and the error exit when the options are wrong or
  // name no input file.
  static void Start(int argc, char* argv[], const ProgramOptions& options);
  // Seeds the platform generator with the clock, or both generators with
  // seed when seeded (and says so, and that the run will not repeat exactly
  // when it has more than one thread), and prints the two random-number test
  // lines (second value first) and an empty line.
  static void PrintRandomTest(bool seeded = false, std::uint32_t seed = 0);
  // "melliflux" + user + host + process id: the base name of the running best
  // structure ('/' in a name becomes '_').
  static std::string TemporaryName();
  // The running best structure goes to the working directory (tmpfn + "-OPT"
  // + each of endings) after every improving generation: a directory that
  // takes no files ends the run here, before the search and before a "-LM"
  // directory exists that would block the rerun.
  static void CheckWorkingDirectory(const std::string& tmpfn, const char* endings);
  // Creates the directory of the local minima, or ends the run with the
  // message that asks to delete an existing one (or, when the new directory
  // takes no files, with the message that says so, the directory removed).
  // An error exit removes the directory again while it is still empty, so
  // that a run stopped before its first file does not block the rerun; one
  // left empty by a run killed outright, without the checkpoint file
  // checkpoint beside it, is taken over (LeftEmpty).
  static void MakeMinimaDirectory(const std::string& directory,
                                  const std::string& checkpoint = "");
  // Whether directory is what a run killed before it saved anything leaves:
  // an empty directory, and no file (nor anything else) at checkpoint. It
  // holds nothing to lose, so a new run may take it over.
  static bool LeftEmpty(const std::string& directory, const std::string& checkpoint);
  // A continued run writes into the directory of the run it continues; it
  // is made anew only when it has gone, and must take files.
  static void KeepMinimaDirectory(const std::string& directory);
  // Memory and swap of the machine, in bytes; 0 when unknown. A search that
  // would need more ends before it starts.
  static double MachineMemory();
  // The block " -- ABC Control Parameters --" of the parameter report.
  static void PrintControlParameters(const ABCparam& abc);
  // The results report's head and its table of the energies.
  static void PrintMinimaTable(const std::string& directory, const std::vector<double>& energies);
};

// The base name of the running best structure ("-OPT" files) of this run,
// TemporaryName(); set once by the driver. One for every optimizer.
extern std::string tmpfn;

}  // namespace melliflux

#endif
