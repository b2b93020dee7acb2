/*
 * Takes a cluster search from the command line to an exit status. AtomoptMain reads the options
 * and the input file, derives the file names, compares a checkpoint with the input when the run
 * continues, and prints the parameters. The force field is known only by name at run time, so it
 * is looked up in a table and then turned into a type for which Work, the search itself, is
 * instantiated. The order of steps matters: tmpfn is set early because later steps build file
 * names from it, and a checkpoint is checked before the search gets its settings. Problems end the
 * run at once through RunStatus or the checkpoint reader's Misfit.
 */
#include "AtomoptDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ChemicalFormula.h"
#include "Checkpoint.h"
#include "ColonyCheckpoint.h"
#include "ExchangeProtocol.h"
#include "ForceFieldTable.h"
#include "LogMarkers.h"
#include "MellifluxInput.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "TextFile.h"
#include "StandardOutput.h"
#include "StatusLine.h"
#include "WayBack.h"
#include "Work.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

// A null continued means a fresh run; generation is read only when continued is set. The labels
// are padded to 30 columns, by hand in the literals and by %-30s where the label is a LogMarkers
// constant, so a new line should keep that width.
void PrintParameters(const MellifluxInput& in, const std::string& lmDirectory,
                     const CheckpointReader* continued, int generation) {
  LogMarkers::PrintSectionTitle("Input/Output Parameters");
  std::printf("Input file name:              %s\n", in.inputFileName.c_str());
  std::printf("Cluster size:                 %d\n", in.atomCount);
  // The seed name doubles as a switch: one reserved value stands for a random start, and anything
  // else is printed as a file name.
  if (in.seedFileName == RANDOMGUESSFLAG) {
    std::printf("Initial guess:                Random generated\n");
  } else {
    std::printf("Initial guess:                from file [ %s ]\n", in.seedFileName.c_str());
  }
  std::printf("%-30s%s\n", LogMarkers::kForceFieldType, in.forceFieldType.c_str());
  std::printf("Force field parameters:       %s\n", in.forceFieldFileName.c_str());
  std::printf("%-30s%s%s\n", LogMarkers::kAtomoptResult, in.resultFileName.c_str(),
              LogMarkers::kAtomoptFiles);
  std::printf("%-30s%s-OPT%s\n", LogMarkers::kTemporaryFileName, tmpfn.c_str(),
              LogMarkers::kAtomoptFiles);
  std::printf("# of saved LMs:               %d\n", in.abc.savedMinima);
  std::printf("LMs are stored in:            %s\n", lmDirectory.c_str());
  if (continued != nullptr) {
    std::printf("Continued from:               generation %d of [ %s ]\n", generation,
                continued->Path().c_str());
  }
  std::printf("\n");
  RunFrame::PrintControlParameters(in.abc);
}

// The text starts as a std::string so that each + joins strings; two bare literals cannot be
// added.
const std::string kHelp =
    std::string(
        "Usage: atomopt [options] inputfile\n"
        "Searches for the lowest-energy structure of the atomic cluster that inputfile "
        "describes.\n"
        "\n"
        "Options (before the input file name):\n"
        "  --funnel    funnel search: each candidate walks downhill from minimum to minimum,\n"
        "              moving a few atoms at a time (the least-bound surface atoms to the best\n"
        "              vacant surface sites or into the interior); it finds global minima in\n"
        "              narrow funnels, such as LJ75 and LJ98, that the bee colony search "
        "misses.\n"
        "              Same input file, result files and progress table.\n") +
    ProgramOptions::kSearchHelp +
    "  --symbols FORMULA\n"
    "              the element symbols of a random start, as symbol/count pairs given to\n"
    "              the atoms in order (\"Au 20\", \"Ar 10 Xe 5\"); without it every atom of\n"
    "              a random start is \"C\" (a seed file names its own atoms)\n"
    "  --calc-timeout SECONDS\n"
    "              end a calculation of the external program still running after SECONDS\n"
    "              seconds (SIGTERM, SIGKILL 5 s later); its structure counts as failed\n"
    "              (force field Socket: a client that has not answered a request within\n"
    "              SECONDS seconds is dropped, and its structure counts as failed)\n" +
    ProgramOptions::kNoStatusHelp + ProgramOptions::kHelpHelp +
    "\n"
    "Without an option the search is the artificial bee colony search.\n";

// Ends the run unless the checkpoint's head fits the input (its generation
// count is checked once the rest has been read).
void CheckFit(const CheckpointReader& r, const ColonyCheckpointHead& head,
              const MellifluxInput& in, bool funnel, const std::string& parameters) {
  // The kind of search goes into the check as a word, so a funnel run is compared with "funnel"
  // and a colony run with "colony", together with the population size.
  head.header.Check(r, funnel ? "funnel" : "colony", in.abc.populationSize, in.inputFileName);
  if (head.fit.atoms != in.atomCount) {
    r.Misfit("it holds %d atoms, the input file [ %s ] %d.", head.fit.atoms,
             in.inputFileName.c_str(), in.atomCount);
  }
  if (head.fit.forceField != in.forceFieldType) {
    r.Misfit("it holds the force field %s, the input file [ %s ] %s.",
             head.fit.forceField.c_str(), in.inputFileName.c_str(), in.forceFieldType.c_str());
  }
  // With the external program the input's side of this comparison is just "-", so edited commands
  // do not show up here; with an analytic force field it is the fingerprint of the parameter file.
  if (head.fit.parameters != parameters) {
    r.Misfit("its force-field parameters differ from those in [ %s ].",
             in.forceFieldFileName.c_str());
  }
}

// The force field of the input, announced; the run ends on a name that
// none has.
const ForceFieldEntry& AnnounceForceField(const MellifluxInput& input) {
  // The lookup yields a null pointer for an unknown name, so the test must come before the entry
  // is used below.
  const ForceFieldEntry* entry = FindForceField(input.forceFieldType);
  if (entry == nullptr) {
    RunStatus::ErrorTermination("Unkown force field: %s.", input.forceFieldType.c_str());
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // The format string comes from the table entry, which is why the two format warnings are
  // switched off around this one call. An announcement may use at most one %s, for the parameter
  // file name; a further conversion would read an argument that is not passed.
  std::printf(entry->announcement, input.forceFieldFileName.c_str());
#pragma GCC diagnostic pop
  return *entry;
}

// The symbols that --symbols gives the atoms of a random start, in atom
// order; the run ends when the formula is no formula, its counts do not add
// up to the input's atoms, or the start comes from a seed file (which names
// its atoms itself).
std::vector<std::string> StartSymbols(const std::string& text, const MellifluxInput& input) {
  // This comes before the formula is parsed, so with a seed file the user hears about the conflict
  // and not about the formula's spelling.
  if (input.seedFileName != RANDOMGUESSFLAG) {
    RunStatus::ErrorTermination(
        "The option --symbols names the atoms of a random start, but the input file [ %s ] "
        "starts from [ %s ], which names its own.",
        input.inputFileName.c_str(), input.seedFileName.c_str());
  }
  ChemicalFormula formula;
  // The largest long long as limit leaves the count practically open here; the comparison with the
  // input's atom count further down decides.
  const ChemicalFormula::Problem problem =
      ChemicalFormula::Read(text, std::numeric_limits<long long>::max(), formula);
  // A text without any pair counts as an error too, even when the parser reports no problem.
  if (problem != ChemicalFormula::Problem::kNone || formula.parts.empty()) {
    RunStatus::ErrorTermination(
        "The option --symbols takes symbol/count pairs such as \"Au 20\" or \"Ar 10 Xe 5\", "
        "not \" %s \".",
        text.c_str());
  }
  for (const auto& part : formula.parts) {
    // The lambda takes unsigned char because isalpha is undefined for negative values, which a
    // plain char can have for bytes outside ASCII.
    const std::string& symbol = part.first;
    // As an XYZ file names its atoms, so that the files it writes read back.
    if (std::find_if(symbol.begin(), symbol.end(), [](unsigned char c) {
          return std::isalpha(c) == 0;
        }) != symbol.end()) {
      RunStatus::ErrorTermination(
          "The option --symbols names the atom \" %s \": a symbol is made of letters.",
          symbol.c_str());
    }
  }
  // "Ar 10 Xe 5" totals 15 and passes only for an input of 15 atoms. Testing the total before the
  // symbols are expanded means that a mistyped huge count ends in this message and not in a huge
  // list.
  if (formula.total != input.atomCount) {
    RunStatus::ErrorTermination(
        "The option --symbols gives %lld atoms ( %s ), the input file [ %s ] %d.",
        formula.total, text.c_str(), input.inputFileName.c_str(), input.atomCount);
  }
  return formula.Symbols();
}

}  // namespace

int AtomoptMain(int argc, char* argv[]) {
  // The mask lists the options atomopt accepts beside the input file.
  const ProgramOptions options = ProgramOptions::Read(
      argc, argv, "atomopt",
      ProgramOptions::kFunnel | ProgramOptions::kContinue | ProgramOptions::kSeed |
          ProgramOptions::kCheckpointInterval | ProgramOptions::kCalcTimeout |
          ProgramOptions::kNoStatus | ProgramOptions::kSymbols);
  // Help is printed only if the command line has no problem; otherwise control goes on to
  // RunFrame::Start, which is handed the same options.
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp.c_str(), stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  RunFrame::Start(argc, argv, options);
  // The global tmpfn has to be set before anything uses it: the parameter listing, the working
  // directory check, the name of the best structure's files and the exchange files of outside
  // calculations.
  tmpfn = RunFrame::TemporaryName();
  WayBack::Prepare("atomopt", options);
  const bool funnel = options.funnel;

  const MellifluxInput input(options.inputFile);
  // Both names hang on the result file name: a result "Au20" gives the directory Au20-LM and the
  // file Au20.checkpoint. A continuation therefore finds its checkpoint only if the input still
  // names the same result.
  const std::string lmDirectory = input.resultFileName + "-LM";
  const std::string checkpointPath = input.resultFileName + ".checkpoint";
  const bool external = input.forceFieldType == "ExternalProgram";
  std::vector<std::string> symbols;
  // Without --symbols the list stays empty, and Work receives it that way.
  if (!options.symbols.empty()) symbols = StartSymbols(options.symbols, input);
  const bool socket = input.forceFieldType == "Socket";
  if (options.calcTimeout > 0.0 && !external && !socket) {
    RunStatus::ErrorTermination(
        "The option --calc-timeout applies to the force field ExternalProgram only, not to %s.",
        input.forceFieldType.c_str());
  }
  // The external program's commands may change between a run and its
  // continuation (another queue, another scratch directory), and so may the
  // socket's address and clients, but not the unit its energies are in;
  // analytic parameters may not change at all.
  std::string parameters = "-";
  // The socket's fingerprint covers only the text that FittingText picks out, an analytic force
  // field's the whole parameter file, and the external program keeps "-".
  if (socket) {
    parameters = ColonyHeader::ParameterFingerprint(
        ForceFieldSocket::FittingText(input.forceFieldFileName));
  } else if (!external) {
    std::string text;
    ReadWholeFile(input.forceFieldFileName, text);
    parameters = ColonyHeader::ParameterFingerprint(text);
  }
  // On a fresh run reader stays null and head keeps its defaults; the later steps tell the two
  // kinds of run apart by that null pointer.
  std::unique_ptr<CheckpointReader> reader;
  ColonyCheckpointHead head;
  if (options.resume) {
    reader = std::make_unique<CheckpointReader>(checkpointPath, "atomopt");
    head.ReadHead(*reader);
    // The fit is tested before the directories are touched and before Work starts, so a checkpoint
    // of another cluster ends the run early.
    CheckFit(*reader, head, input, funnel, parameters);
  }
  RunFrame::CheckWorkingDirectory(tmpfn, ".gjf/.xyz");
  // A continued run skips this step and goes on with the directory of saved minima from before.
  if (!options.resume) RunFrame::MakeMinimaDirectory(lmDirectory, checkpointPath);
  PrintParameters(input, lmDirectory, reader.get(), head.header.generation);

  const ForceFieldEntry& entry = AnnounceForceField(input);
  // Both limits are set whatever the force field is; the test further up has already refused a
  // positive limit for the analytic ones.
  SetCalculationTimeLimit(options.calcTimeout);
  ForceFieldSocket::SetRequestTimeLimit(options.calcTimeout);
  StatusLine::Start(!options.noStatus, "generation");
  Checkpoint::Configure(checkpointPath, "atomopt", options.checkpointInterval);
  if (reader != nullptr) Checkpoint::ContinuesFrom(head.Progress());
  // The lambda is generic: the visitor passes a tag whose nested type is the chosen force field,
  // so Work is compiled separately for each type and the energy calls inside need no run-time
  // dispatch on the name.
  VisitForceField(entry, [&](auto tag) {
    using FF = typename decltype(tag)::type;
    Work<FF>(input, lmDirectory, options, reader.get(), head, parameters, symbols);
  });
  // This runs after the search has returned and before the normal end of the program is reported.
  Checkpoint::WarnIfStale();
  return RunStatus::NormalTermination();
}

}  // namespace melliflux
