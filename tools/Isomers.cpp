/*
 * Turns a command line into one pass of reading, sorting and writing: the options first, then the
 * optional log, then the result files, whose structures become candidates for SortIsomers. The log
 * is read before the result files because its program and temporary base steer how the result name
 * is taken and how the files are read. A doubtful log does not stop the run but becomes a warning,
 * printed after the table and turned into exit status 1. Errors leave through ToolExit before the
 * table is printed.
 */
#include "Isomers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IsomerSorting.h"
#include "LineGrammar.h"
#include "ResultFiles.h"
#include "RunLog.h"
#include "TextFile.h"
#include "ToolExit.h"

namespace melliflux {

namespace {

// Printed by fputs or as a %s argument, not as a format. The defaults it names are plain text:
// changing one in the code means changing it here too.
const char* const kHelp =
    "Usage: isomers [options] RESULT [LOG]\n"
    "\n"
    "Sorts the structures of an isomerscan, atomopt or rigidopt run with the result\n"
    "name RESULT (RESULT-LM/*.xyz and the global minimum) by their bonds: isomers\n"
    "(the same bond graph up to renumbering of the atoms of an element), their\n"
    "conformers and duplicates, the structures that fell apart into fragments, and\n"
    "the failed calculations. Writes the table to RESULT-isomers.txt and to\n"
    "standard output, and the lowest structure of each isomer to\n"
    "RESULT-isomers.xyz. LOG (the run's standard output) adds the failed states of\n"
    "isomerscan's calculations.\n"
    "\n"
    "Options (before RESULT):\n"
    "  --bond-scale F   bonded within F times the sum of the covalent radii\n"
    "                   (Cordero et al. 2008); default 1.3\n"
    "  --rmsd R         duplicates lie within R (Angstrom, the files' length unit)\n"
    "                   RMSD of a lower conformer; default 0.125\n"
    "  --energy-threshold E\n"
    "                   ... and within E kJ/mol of it (in the energy unit where it\n"
    "                   has no kJ/mol); default 0.1 kJ/mol, 1e-5 otherwise\n"
    "  --unit U         the energy unit of the files: hartree, ev, kj/mol, kcal/mol,\n"
    "                   kelvin or reduced; default hartree for isomerscan, kJ/mol for\n"
    "                   rigidopt, none for atomopt (the force field's own unit)\n"
    "\n"
    "Exit status: 0 sorted; 1 sorted, but the log is not a run's output, belongs to\n"
    "another result or ends before its closing block (the warnings say so); 255\n"
    "nothing written (the error is printed).\n";

// The value of an option: a finite positive number.
double PositiveValue(int argc, char* argv[], int& i) {
  // Kept before i moves on, so that the second message still names the option beside its value.
  const char* option = argv[i];
  double value = 0.0;
  if (i + 1 >= argc) ToolExit("Error: The option [ %s ] needs a value.\n%s", option, kHelp);
  // i is the caller's loop index and stays on the value, so the loop's own ++i reaches the next
  // argument: for "--rmsd 0.2 RES" it goes from 1 to 2 here and to 3 in the loop.
  ++i;
  // The test value <= 0.0 is false for nan and for infinity, so isfinite has to turn them away.
  if (!MatchReal(argv[i], value) || !std::isfinite(value) || value <= 0.0) {
    ToolExit(
        "Error: Incorrect value [ %s ] of the option [ %s ]: a positive number is "
        "required.\n",
        QuotedExcerpt(argv[i]).c_str(), option);
  }
  return value;
}

}  // namespace

int IsomersMain(int argc, char* argv[]) {
  // Only as the sole argument; beside others, --help ends as an unknown option in the loop below.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  IsomerSortOptions options;
  bool unitGiven = false;
  int i = 1;
  // Stops at the first argument without a leading '-', which leaves i on RESULT; an option after
  // RESULT is not parsed as one.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "--bond-scale") {
      options.bondScale = PositiveValue(argc, argv, i);
    } else if (option == "--rmsd") {
      options.rmsdThreshold = PositiveValue(argc, argv, i);
    } else if (option == "--energy-threshold") {
      options.energyThreshold = PositiveValue(argc, argv, i);
    } else if (option == "--unit") {
      if (i + 1 >= argc) ToolExit("Error: The option [ --unit ] needs a value.\n%s", kHelp);
      ++i;
      if (!EnergyUnit::FromName(argv[i], options.unit)) {
        ToolExit("Error: Unknown energy unit [ %s ]: one of %s is required.\n",
                 QuotedExcerpt(argv[i]).c_str(), EnergyUnit::kNames);
      }
      // Without this flag, the unit picked from the kind of result files below would overwrite the
      // one typed.
      unitGiven = true;
    } else {
      ToolExit("Error: Unknown option [ %s ].\n%s", QuotedExcerpt(option).c_str(), kHelp);
    }
  }
  if (argc - i < 1 || argc - i > 2) {
    ToolExit("Error: isomers takes a result name and, optionally, a log file.\n%s", kHelp);
  }
  // An empty path stands for no log, also when LOG is typed as an empty argument.
  const std::string logPath = argc - i == 2 ? argv[i + 1] : "";

  RunLog log;
  if (!logPath.empty()) {
    std::string text;
    if (!ReadWholeFile(logPath, text)) {
      ToolExit("Error: Cannot open log file [ %s ].\n", logPath.c_str());
    }
    log = ReadRunLog(text);
  }
  const std::string result = ResultNameOfArgument(argv[i], log.program);
  std::vector<std::string> warnings;
  bool useLog = log.isRunOutput;
  // The first case that holds wins, so there is at most one warning. Directories do not count in
  // the comparison of names: the result out/run fits a log that names run or run-LM.
  if (!logPath.empty() && !log.isRunOutput) {
    warnings.push_back("[ " + logPath +
                       " ] is not the output of an atomopt, rigidopt or isomerscan run: the "
                       "structures are sorted by their files alone.");
  } else if (useLog && !log.resultName.empty() &&
             PathBaseName(log.resultName) != PathBaseName(result) &&
             PathBaseName(log.resultName) != PathBaseName(result) + "-LM") {
    warnings.push_back("The log [ " + logPath + " ] comes from a run with the result name [ " +
                       QuotedExcerpt(log.resultName) + " ], not [ " + result +
                       " ]: the structures are sorted by their files alone.");
    // Keeps the other run's hints and failed states away from these structures.
    useLog = false;
  } else if (useLog && log.end.kind == RunEnd::Kind::kNone) {
    // useLog stays true here: what the log holds so far still counts.
    warnings.push_back("The log [ " + logPath +
                       " ] ends before the run's closing block (cut off, or the run is still "
                       "going): the table holds the structures saved so far.");
  }
  ResultHints hints;
  if (useLog) {
    hints.program = log.program;
    hints.temporaryBase = log.temporaryBase;
  }
  const ResultFiles files = ReadResultFiles(result, hints);
  // The kind is known only once the files are read; for any other kind the unit in options stays
  // as it was.
  if (!unitGiven) {
    if (files.kind == ResultKind::kRigidopt) options.unit = EnergyUnit::KJPerMol();
    if (files.kind == ResultKind::kAtomopt) options.unit = EnergyUnit::Unknown();
  }

  std::vector<IsomerCandidate> candidates;
  for (const Structure& s : files.structures) {
    IsomerCandidate c;
    c.name = s.index >= 0 ? std::to_string(s.index) : "G";
    // nan marks a missing energy, which 0 could not do, being a possible energy itself.
    c.energy = s.hasEnergy ? s.energy : std::nan("");
    c.symbols = s.symbols;
    c.coordinates = s.coordinates;
    if (useLog && files.kind == ResultKind::kIsomerscan) {
      for (const CalculationRow& row : log.calculations) {
        // One row with another state is enough to mark the structure, even if a further row of the
        // same index succeeded.
        if (row.index == s.index && row.state != "Succeed") c.failed = true;
      }
    }
    candidates.push_back(std::move(c));
  }
  const IsomerSorting sorting = SortIsomers(candidates, options);
  std::string failedPath;
  // Written before the table is printed, so a failed write ends the program without a table on
  // standard output.
  if (!WriteIsomerFiles(result, candidates, sorting, options, failedPath)) {
    ToolExit("Error: Cannot write [ %s ].\n", failedPath.c_str());
  }
  std::fputs(IsomerTable(result, candidates, sorting, options).c_str(), stdout);
  std::printf("\n");
  for (const std::string& w : warnings) std::printf("Warning: %s\n", w.c_str());
  std::printf("Written [ %s-isomers.txt ] and [ %s-isomers.xyz ].\n", result.c_str(),
              result.c_str());
  std::fflush(stdout);
  return warnings.empty() ? 0 : 1;
}

}  // namespace melliflux
