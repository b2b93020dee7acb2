#ifndef MELLIFLUX_COMMON_EXCHANGEPROTOCOL_H
#define MELLIFLUX_COMMON_EXCHANGEPROTOCOL_H

#include <functional>
#include <string>
#include <vector>

#include "TextFile.h"

namespace melliflux {

// The file protocol through which the optimizers hand a structure to the
// user's external program: a command block closed by a marker line, command
// lines with the placeholders "$inp$", "$out$" and "$xxx$", an XYZ input file
// written here and an XYZ output file with the energy read back. Each program
// picks its own file endings and decides which failures of the output file it
// can live with; the messages are the same everywhere.

// Collects the lines that nextLine hands out into block, each followed by
// "\n", up to the marker line (IsMarkerLine) that closes the block; the
// marker is not part of it. nextLine returns nullptr once no line is left.
// Returns false when the lines run out before a marker.
bool ReadMarkedBlock(const std::function<const std::string*()>& nextLine, std::string& block);
// The same for the remaining lines of a text file.
bool ReadMarkedBlock(TextFile& file, std::string& block);

// The two exchange files of one computation, named from its base name.
struct ExchangeFiles {
  std::string input;   // written here, "$inp$" in the commands
  std::string output;  // written by the commands, "$out$"
};
ExchangeFiles NameExchangeFiles(const std::string& basename, const std::string& inputEnding,
                                const std::string& outputEnding);

// True when text holds only characters that a shell takes as they are in
// any context: letters, digits and "+,-./:@_".
bool IsShellSafe(const std::string& text);
// text with every other character replaced by '_'. Exchange base names are
// formed from user and host names, which may hold anything ('/' included:
// RunFrame::TemporaryName turns that one into '_' first, as a base name may
// name a directory).
std::string ShellSafeName(const std::string& text);

// The command line with every "$inp$" replaced by the input path, then every
// "$out$" by the output path, then every "$xxx$" by the base name.
std::string FillPlaceholders(const std::string& command, const std::string& inputPath,
                             const std::string& outputPath, const std::string& basename);

// The time limit of one calculation (all its command lines) in seconds; 0,
// the default, sets none. Set once, before the calculations start.
void SetCalculationTimeLimit(double seconds);
// How many calculations the time limit has stopped so far.
int StoppedCalculations();

// Ends the run with "The exchange file name [ %s ] holds characters that the
// shell would interpret." unless the three names are shell-safe: a name must
// never run anything, however the user's commands quote it. Removes an output
// file left over from an earlier calculation of the same name (ending the run
// with "Fail to remove file [ %s ] left over from an earlier calculation."
// when it cannot), so that only what the commands write is read back. Then
// runs the command lines, placeholders filled, one after the other, empty
// lines included (ProcessRunner: each in a process group of its own, which
// ends with the line, the run's error exit or the guard). Exit statuses are
// not looked at: a failed command shows only in what it leaves in the output
// file. From here until RemoveExchangeFiles the output file is one that the
// run's error exit removes (TransientFiles). A calculation still running at
// its time limit has the group of its running line sent SIGTERM, and SIGKILL
// if anything of it is left 5 s later; its remaining lines do not run, and
// the result is false: the output file then holds nothing to read.
bool RunCommandLines(const std::vector<std::string>& commands, const std::string& inputPath,
                     const std::string& outputPath, const std::string& basename);

// Writes the input file: N, secondLine, then "%3s %15.8f %15.8f %15.8f" per
// atom; symbols hold N entries and coordinates 3N. Ends the run with "Fail to
// write XYZ file [ %s ] for external program calculation." when the file
// cannot be written. The error exit removes the file until RemoveExchangeFiles.
void WriteExchangeInput(const std::string& path, const std::string& secondLine,
                        const std::vector<std::string>& symbols,
                        const std::vector<double>& coordinates);

// Failures of the output file a caller can live with; every other failure
// ends the run through RunStatus::ErrorTermination with the protocol's message.
enum ExchangeTolerance : unsigned {
  kTolerateNothing = 0,
  // Line 1 is not an atom count (a failed job leaves only its error text):
  // nothing further is read.
  kTolerateNoCount = 1u << 0,
  // Line 2 is not an energy: the atom lines are still read.
  kTolerateNoEnergy = 1u << 1,
};

// What the output file held.
struct ExchangeOutput {
  bool countRead = false;   // false (tolerated): line 1 was no count, nothing else read
  bool energyRead = false;  // false (tolerated): line 2 was no energy
  double energy = 0.0;
  std::string energyLine;           // line 2 as it stands
  std::vector<double> coordinates;  // x, y, z per atom in file order, when countRead
};

// Reads the output file of a computation on atoms atoms: the count line (must
// equal atoms), the energy line and atoms atom lines (MatchAtomLine; symbols
// are not kept, a missing line reads as empty); further lines are ignored.
// Failures outside tolerated end the run; the file then stays for inspection
// (the message names it) while the error exit removes the input file.
ExchangeOutput ReadExchangeOutput(const std::string& path, int atoms, unsigned tolerated);

// Removes the input file, then the output file; a failed removal is not reported.
void RemoveExchangeFiles(const std::string& inputPath, const std::string& outputPath);

}  // namespace melliflux

#endif
