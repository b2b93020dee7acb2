#include "IsomerscanDriver.h"

#include <sys/stat.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "CalculationEngine.h"
#include "CalculationQueue.h"
#include "Checkpoint.h"
#include "Cluster.h"
#include "ExchangeProtocol.h"
#include "IsomerInput.h"
#include "IsomerSorting.h"
#include "LogMarkers.h"
#include "ProgramOptions.h"
#include "RunFrame.h"
#include "RunStatus.h"
#include "ScanCheckpoint.h"
#include "StandardOutput.h"
#include "StatusLine.h"
#include "StructureGenerator.h"
#include "TransientFiles.h"
#include "WayBack.h"
#include "tinyfun.h"

namespace melliflux {

namespace {

const std::string kRule(63, LogMarkers::kSectionRule);

const char* const kHelp =
    "Usage: isomerscan [options] inputfile\n"
    "Searches for the isomers of the chemical formula that inputfile gives: many starting\n"
    "structures, each relaxed by the commands of inputfile.\n"
    "\n"
    "Options (before the input file name):\n"
    "  --continue  go on with the stopped scan of inputfile: take back the calculations saved\n"
    "              in the result name + \"-LM\" directory and run the remaining ones, with the\n"
    "              random numbers of its checkpoint file (the result name + \".checkpoint\")\n"
    "  --seed N    seed the random numbers with N (0 to 4294967295) instead of the clock;\n"
    "              a scan with the same seed makes the same starting structures\n"
    "  --checkpoint-interval SECONDS\n"
    "              write the checkpoint at most every SECONDS seconds (default 60; 0: after\n"
    "              every calculation); it is always written when the scan ends\n"
    "  --calc-timeout SECONDS\n"
    "              end a calculation still running after SECONDS seconds (SIGTERM, SIGKILL\n"
    "              5 s later); it shows as a failed row\n";

// Exchange-file base name of calculation i: unique per process and
// calculation. It reaches the user's shell commands, so user and host names
// keep only their shell-safe characters (and no '/').
std::string BaseName(int i) {
  return ShellSafeName(RunFrame::TemporaryName()) + "-" + std::to_string(i);
}

// Makes the directory of the saved structures, or takes over one that a
// scan killed before it saved anything left (RunFrame::LeftEmpty, with the
// checkpoint file checkpoint; "" takes over none).
void MakeScanDirectory(const std::string& directory, const std::string& checkpoint) {
  if (!makedir(directory) && !RunFrame::LeftEmpty(directory, checkpoint)) {
    WayBack::ExplainExistingDirectory(directory, checkpoint);
    RunStatus::ErrorTermination(
        "Cannot create the directory [ %s ] to store the local minima. If this directory "
        "already exists, please delete it.",
        directory.c_str());
  }
  // An error before the first file: no directory to block the rerun. (The
  // directory that a continued scan finds is the earlier scan's, not made
  // here, and stays.)
  TransientFiles::AddEmptyDirectory(directory);
}

// What the parts of a scan share: its input, where its files go and the
// generator of its starting structures.
struct Scan {
  explicit Scan(const std::string& inputFile)
      : input(inputFile),
        directory(input.resultName + LogMarkers::kMinimaDirectory),
        checkpointPath(input.resultName + ".checkpoint") {}

  const IsomerInput input;
  const std::string directory;
  const std::string checkpointPath;
  StructureGenerator generator;
  // Every saved calculation in order, taken back or run: what the isomer
  // table sorts at the end.
  std::vector<Cluster> saved;
};

// The stopped scan that --continue takes up: its checkpoint, read and
// found to fit the input. No reader for a new scan.
struct StoppedScan {
  std::unique_ptr<CheckpointReader> reader;
  ScanCheckpoint checkpoint;
};

// A new scan makes its directory; a continued one reads its checkpoint and
// finds its directory again.
StoppedScan OpenScan(const Scan& scan, bool resume) {
  StoppedScan stopped;
  if (!resume) {
    MakeScanDirectory(scan.directory, scan.checkpointPath);
    return stopped;
  }
  const IsomerInput& input = scan.input;
  stopped.reader = std::make_unique<CheckpointReader>(scan.checkpointPath, "isomerscan");
  stopped.checkpoint.Read(*stopped.reader);
  stopped.checkpoint.Check(*stopped.reader, input.formula, input.structureType,
                           input.maxCalculations, input.inputFileName);
  struct stat info {};
  const bool found = ::stat(scan.directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  // A scan stopped before its first structure was saved leaves no
  // directory: there is nothing to take back, and it is made anew.
  if (!found && stopped.checkpoint.saved > 0) {
    RunStatus::ErrorTermination(
        "Cannot find the directory [ %s ] of the scan to continue.", scan.directory.c_str());
  }
  if (!found) MakeScanDirectory(scan.directory, "");
  return stopped;
}

// The report before the table; the generator is set up in its section,
// whose lines it prints.
void PrintParameters(Scan& scan) {
  const IsomerInput& input = scan.input;
  LogMarkers::PrintSectionTitle("Input/Output Parameters");
  std::printf("Input file name:       %s\n", input.inputFileName.c_str());
  std::printf("%-23s%s\n", LogMarkers::kIsomerscanResult, scan.directory.c_str());
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Cluster Information");
  std::printf("%10s %10s\n", "Symbol", "#");
  for (const auto& [symbol, count] : input.formula) std::printf("%10s %10d\n", symbol.c_str(), count);
  const int N = input.AtomCount();
  std::printf("%10s %10d\n", "Sum", N);
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Structure Generation");
  scan.generator.Initialization(input.structureType, N);
  std::printf("\n");
  LogMarkers::PrintSectionTitle("External Commands");
  for (const std::string& command : input.commands) std::printf("%s\n", command.c_str());
  std::printf("\n");
  LogMarkers::PrintSectionTitle("Isomer Optimization");
  std::printf("Will perform at most %d calculations.\n", input.maxCalculations);
}

// Takes back the calculations of the stopped scan, the generator as it left
// it; returns their number.
int TakeBack(Scan& scan, const StoppedScan& stopped) {
  const ScanCheckpoint& continued = stopped.checkpoint;
  // The template as the stopped scan left it: the same sites in the same order.
  if (continued.sites.size() != scan.generator.Sites().size()) stopped.reader->Damaged();
  scan.generator.SetSites(continued.sites);
  RestoreGenerators(continued.generators);
  const int first =
      TakeBackCalculations(scan.directory, scan.input.formula, continued.made, scan.generator,
                           &scan.saved);
  std::printf("Continued from [ %s ]: %d calculations taken back from [ %s ].\n",
              scan.checkpointPath.c_str(), first, scan.directory.c_str());
  return first;
}

// The checkpoint after saved calculations (made starting structures); a
// final one is written at once.
void PublishProgress(const Scan& scan, int saved, int made, bool final) {
  Checkpoint::Publish<ScanCheckpoint>(
      [&](ScanCheckpoint& s) {
        s.formula = scan.input.formula;
        s.structureType = scan.input.structureType;
        s.saved = saved;
        s.made = made;
        s.sites = scan.generator.Sites();
        SaveGenerators(s.generators);
      },
      final);
}

void PrintTableHead() {
  static_assert(std::size(LogMarkers::kCalculationColumns) == 4, "a title for each column");
  const char* const* title = LogMarkers::kCalculationColumns;
  std::printf("%s\n", kRule.c_str());
  std::printf("%5s %15s %10s   %s\n", title[0], title[1], title[2], title[3]);
  std::printf("%s\n", kRule.c_str());
}

// Runs the calculations from first on, one row and one saved structure
// each, and the checkpoint after each.
//
// As many calculations in flight as there are threads. Starting
// structures are made in calculation order from the one random stream, a
// splice from the best of the calculations finished by then; rows and
// files follow calculation order. With one thread the row's number shows
// while its calculation runs, as the commands' own output may follow it.
void RunCalculations(Scan& scan, int first) {
  const IsomerInput& input = scan.input;
  const std::string& directory = scan.directory;
  StructureGenerator& generator = scan.generator;
  const CalculationEngine engine;
  CalculationQueue queue(engine, input.commands, BaseName, omp_get_max_threads());
  const bool serial = queue.Threads() == 1;
  std::map<int, CalculationQueue::Finished> finished;
  int next = first;
  // The status line's lowest energy, and the rows since it fell.
  double lowest = std::numeric_limits<double>::quiet_NaN();
  int sinceLower = 0;
  StatusLine::Show(first, input.maxCalculations, lowest, -1, -1, true);
  for (int row = first; row < input.maxCalculations;) {
    while (next < input.maxCalculations && queue.HasRoom()) {
      Cluster cluster;
      generator.OneCluster(input.formula, cluster);
      if (serial) {
        StatusLine::PauseForOutput();
        std::printf("%5d ", next);
      }
      queue.Submit(next++, cluster);
    }
    CalculationQueue::Finished f = queue.Next();
    generator.AddSample(f.cluster);
    const int index = f.index;
    finished.emplace(index, std::move(f));
    StatusLine::PauseForOutput();
    for (auto it = finished.find(row); it != finished.end(); it = finished.find(row)) {
      const CalculationQueue::Finished& done = it->second;
      const double energy = done.cluster.GetEnergy();
      if (std::isfinite(energy) && !(energy >= lowest)) {
        lowest = energy;
        sinceLower = 0;
      } else {
        ++sinceLower;
      }
      done.cluster.Save(directory + "/" + std::to_string(row));
      scan.saved.push_back(done.cluster);
      if (!serial) std::printf("%5d ", row);
      std::printf("%15.8f %10u   %s\n", done.cluster.GetEnergy(), done.seconds,
                  done.status.c_str());
      finished.erase(it);
      ++row;
      PublishProgress(scan, row, next, row == input.maxCalculations);
    }
    StatusLine::Show(row, input.maxCalculations, lowest, sinceLower,
                     next - row - static_cast<int>(finished.size()), row == input.maxCalculations);
    StatusLine::Restore();
  }
  StatusLine::Finish();
}

// The table's end, the calculations stopped at the time limit and a
// checkpoint that could not be written of late.
void PrintTableEnd(double calcTimeout) {
  std::printf("%s\n", kRule.c_str());
  std::printf("%s\n", LogMarkers::kCalculationsFinished);
  if (calcTimeout > 0.0) {
    std::printf("Calculations stopped at the time limit of %g s: %d\n", calcTimeout,
                StoppedCalculations());
  }
  Checkpoint::WarnIfStale();
  std::printf("\n");
}

// The isomer table of the saved calculations beside the result
// (RESULT-isomers.txt and .xyz): energies in hartree, as the programs that
// isomerscan drives give them; a failed calculation has no energy.
void WriteIsomerTable(const Scan& scan) {
  std::vector<IsomerCandidate> candidates;
  for (std::size_t i = 0; i < scan.saved.size(); ++i) {
    const Cluster& c = scan.saved[i];
    candidates.push_back({std::to_string(i), c.GetEnergy(), false, c.GetSymbols(), c.GetX()});
  }
  const IsomerSortOptions options;
  std::string failedPath;
  if (!WriteIsomerFiles(scan.input.resultName, candidates, SortIsomers(candidates, options),
                        options, failedPath)) {
    RunStatus::Warning("Cannot write the isomer table [ %s ].", failedPath.c_str());
  }
}

}  // namespace

int IsomerscanMain(int argc, char* argv[]) {
  const ProgramOptions options = ProgramOptions::Read(
      argc, argv, "isomerscan",
      ProgramOptions::kContinue | ProgramOptions::kSeed | ProgramOptions::kCheckpointInterval |
          ProgramOptions::kCalcTimeout | ProgramOptions::kNoStatus);
  if (options.help && options.problem.empty()) {
    std::fputs(kHelp, stdout);
    std::fputs(ProgramOptions::kNoStatusHelp, stdout);
    std::fputs(ProgramOptions::kHelpHelp, stdout);
    return StandardOutput::Finish(0, RunStatus::ErrorExit);
  }
  RunFrame::Start(argc, argv, options);
  WayBack::Prepare("isomerscan", options);

  Scan scan(options.inputFile);
  const StoppedScan stopped = OpenScan(scan, options.resume);
  PrintParameters(scan);
  const int first = stopped.reader != nullptr ? TakeBack(scan, stopped) : 0;
  SetCalculationTimeLimit(options.calcTimeout);
  StatusLine::Start(!options.noStatus, "calculation");
  Checkpoint::Configure(scan.checkpointPath, "isomerscan", options.checkpointInterval);
  WayBack::Arm(scan.checkpointPath, stopped.reader != nullptr);
  if (stopped.reader != nullptr) Checkpoint::ContinuesFrom(stopped.checkpoint.Progress());
  // Written at once for a new scan: every structure it saves from here on
  // can be taken back by a continued scan, however soon it is stopped.
  PublishProgress(scan, first, first, stopped.reader == nullptr);

  PrintTableHead();
  RunCalculations(scan, first);
  PrintTableEnd(options.calcTimeout);
  WriteIsomerTable(scan);
  return RunStatus::NormalTermination();
}

}  // namespace melliflux
