/*
 * Frames an optimizer run from its start report to its results table and ends it early when the
 * run could not store what it finds. Start has to come first, because it fills the process-wide
 * state in RunStatus that the temporary name and the error block are built from. The directory
 * checks report failure by ending the process through RunStatus::ErrorTermination, so a caller
 * that gets control back may go on. A new run and a continued one enter through different
 * directory methods, which meet when the continued run finds its directory gone.
 */
#include "RunFrame.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <omp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LogMarkers.h"
#include "RunStatus.h"
#include "TransientFiles.h"
#include "WayBack.h"
#include "tinyfun.h"

namespace melliflux {

std::string tmpfn = "tmpfile";

void RunFrame::Start(int argc, char* argv[], const ProgramOptions& options) {
  RunStatus::Start(argc, argv);
  PrintRandomTest(options.seeded, options.seed);
  // The text is passed as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  if (!options.problem.empty()) RunStatus::ErrorTermination("%s", options.problem.c_str());
  if (options.inputFile.empty()) RunStatus::ErrorTermination("Need one input file name.");
}

void RunFrame::PrintRandomTest(bool seeded, std::uint32_t seed) {
  if (seeded) {
    seedgenerators(seed);
    std::printf("Random numbers seeded with %u (--seed).\n", seed);
    // Threads draw from the shared generators in the order they come to
    // them, which varies from run to run.
    const int threads = omp_get_max_threads();
    if (threads > 1) {
      std::printf("With %d threads this run does not repeat exactly (OMP_NUM_THREADS=1 makes it "
                  "repeatable).\n",
                  threads);
    }
  } else {
    srand();
  }
  // Each draw gets its own statement because C++ leaves the evaluation order of function arguments
  // open; drawn inside printf, the two could swap places.
  const int first = platformrand();
  const int second = platformrand();
  std::printf("Random number testing (integers): %d...%d\n", second, first);
  const double a = rand01();
  const double b = rand01();
  std::printf("Random number testing (fractals): %.8f...%.8f\n", b, a);
  std::printf("\n");
}

std::string RunFrame::TemporaryName() {
  // User, host and process id are empty or 0 until RunStatus::GetUserInfo has run, so an earlier
  // call would give different runs the same name.
  std::string name = "melliflux" + RunStatus::GetUser() + RunStatus::GetHostname() +
                     std::to_string(RunStatus::GetPid());
  for (char& c : name) c = c == '/' ? '_' : c;  // a file of the working directory, not a path
  return name;
}

void RunFrame::CheckWorkingDirectory(const std::string& tmpfn, const char* endings) {
  if (!dirwritable("")) {
    RunStatus::ErrorTermination(
        "Cannot write the temporary files \" %s-OPT%s \" in the working directory to keep the "
        "best structure.",
        tmpfn.c_str(), endings);
  }
}

void RunFrame::PrintControlParameters(const ABCparam& abc) {
  LogMarkers::PrintSectionTitle("ABC Control Parameters");
  std::printf("Population size:      %15d\n", abc.populationSize);
  std::printf("Maximal generation:   %15d\n", abc.maximalGeneration);
  std::printf("Scout limit:          %15d\n", abc.scoutLimit);
  std::printf("Amplitude:            %15.8f\n", abc.amplitude);
  std::printf("\n");
}

bool RunFrame::LeftEmpty(const std::string& directory, const std::string& checkpoint) {
  struct stat info {};
  // Only ENOENT proves the checkpoint absent. Any other lstat failure, such as a path that may not
  // be searched, counts as present, and so does a dangling symbolic link.
  if (checkpoint.empty() || ::lstat(checkpoint.c_str(), &info) == 0 || errno != ENOENT) {
    return false;
  }
  // lstat does not follow links, so a symbolic link to an empty directory is not taken over.
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return false;
  bool empty = true;
  for (const dirent* e = ::readdir(d); empty && e != nullptr; e = ::readdir(d)) {
    empty = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
  }
  ::closedir(d);
  return empty;
}

void RunFrame::MakeMinimaDirectory(const std::string& directory, const std::string& checkpoint) {
  // LeftEmpty is asked only after makedir has failed. With the default empty checkpoint it returns
  // false, so that failure then ends the run.
  if (!makedir(directory) && !LeftEmpty(directory, checkpoint)) {
    WayBack::ExplainExistingDirectory(directory, checkpoint);
    RunStatus::ErrorTermination(
        "Cannot create the directory \" %s \" to store the local minima. If this directory "
        "already exists, please delete it.",
        directory.c_str());
  }
  // A directory that takes no files (a umask without owner write, say) would
  // only fail at the very end; it is removed again so the rerun is not blocked.
  if (!dirwritable(directory)) {
    ::rmdir(directory.c_str());
    RunStatus::ErrorTermination(
        "Cannot write files in the directory \" %s \" to store the local "
        "minima.",
        directory.c_str());
  }
  TransientFiles::AddEmptyDirectory(directory);  // an error exit before a file is in: no block
}

void RunFrame::KeepMinimaDirectory(const std::string& directory) {
  struct stat info {};
  // stat follows links here, so a continued run may write through a symbolic link to a directory.
  if (::stat(directory.c_str(), &info) != 0) {
    MakeMinimaDirectory(directory);
    return;
  }
  if (!S_ISDIR(info.st_mode) || !dirwritable(directory)) {
    RunStatus::ErrorTermination(
        "Cannot write files in the directory \" %s \" to store the local minima.",
        directory.c_str());
  }
}

double RunFrame::MachineMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0.0;
  // The totals count units of mem_unit bytes: 4194304 units of 4096 give 17179869184 bytes.
  // Converting first keeps the product out of integer overflow.
  return (static_cast<double>(info.totalram) + static_cast<double>(info.totalswap)) *
         static_cast<double>(info.mem_unit);
}

void RunFrame::PrintMinimaTable(const std::string& directory, const std::vector<double>& energies) {
  LogMarkers::PrintSectionTitle("Results Report");
  std::printf(" * %d LMs will be saved in [ %s ].\n", static_cast<int>(energies.size()),
              directory.c_str());
  std::printf("   %4s %15s\n", "#", "Energy");
  for (std::size_t j = 0; j < energies.size(); ++j) {
    std::printf("   %4d %15.8f\n", static_cast<int>(j), energies[j]);
  }
}

}  // namespace melliflux
