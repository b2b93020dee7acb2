#ifndef MELLIFLUX_COMMON_LOGMARKERS_H
#define MELLIFLUX_COMMON_LOGMARKERS_H

#include <cstdio>
#include <string>

// The lines and prefixes by which a run's standard output is found again in
// a log (resultpage's reader, tools/RunLog): the programs print them from
// here and the reader looks for them here, so that the two cannot drift
// apart. They are output format all the same; users' scripts read them too.

namespace melliflux {
namespace LogMarkers {

// The banner's version line: this name, a blank, the version ("Melliflux 1.3").
inline constexpr char kSuiteName[] = "Melliflux";

// The start report: "Program starts at TIME." and "Key: value" lines up to
// an empty line, among them the command line between quotes.
inline constexpr char kProgramStartsAt[] = "Program starts at ";
inline constexpr char kCommandLine[] = "Command line";

// A warning, wherever it comes in the run.
inline constexpr char kWarning[] = " ! ! ! WARNING: ";

// The closing blocks. A normal end: its head, "Normal termination at TIME."
// and the run time. An error: its head, "Error occurs: MESSAGE" (the message
// may run over several lines), "Error termination at TIME." and the run time.
inline constexpr char kNormalEnd[] = "===== (^ _ ^) =====";
inline constexpr char kNormalTerminationAt[] = "Normal termination at ";
inline constexpr char kErrorEnd[] = "===== (@ o @) =====";
inline constexpr char kErrorOccurs[] = "Error occurs: ";
inline constexpr char kErrorTerminationAt[] = "Error termination at ";
inline constexpr char kTotalRunTime[] = "Total run time:";

// A report section: its title between kSectionOpen and kSectionClose on a
// line indented by a blank (" -- Title --"), then its lines up to an empty
// line or a rule of kSectionRule (the one above a table).
inline constexpr char kSectionOpen[] = "-- ";
inline constexpr char kSectionClose[] = " --";
inline constexpr char kSectionRule = '=';

inline void PrintSectionTitle(const std::string& title) {
  std::printf(" %s%s%s\n", kSectionOpen, title.c_str(), kSectionClose);
}

// Keys of the parameter reports. Each program names its result with its
// own key and ending: atomopt "RESULT.gjf/.xyz", rigidopt
// "RESULT.(cluster/xyz/gjf)", isomerscan the directory "RESULT-LM".
// atomopt's temporary file name carries atomopt's ending as well.
inline constexpr char kAtomoptResult[] = "Result will be stored in:";
inline constexpr char kAtomoptFiles[] = ".gjf/.xyz";
inline constexpr char kRigidoptResult[] = "Result file name:";
inline constexpr char kRigidoptFiles[] = ".(cluster/xyz/gjf)";
inline constexpr char kIsomerscanResult[] = "Result file directory:";
inline constexpr char kMinimaDirectory[] = "-LM";
inline constexpr char kTemporaryFileName[] = "Temporary file name:";
inline constexpr char kForceFieldType[] = "Force field type:";    // atomopt's report only
inline constexpr char kClusterFileName[] = "Cluster file name:";  // rigidopt's report only

// The optimizers' progress table: the column titles, then one row of these
// numbers per generation (generation, diversity, maxE, minE, byEM, byOL,
// bySC); a redeployment is a line of its own that begins with
// kRedeployLead and holds the word kRedeploy.
inline constexpr const char* kProgressColumns[] = {"#",    "Diversity", "maxE", "minE",
                                                   "byEM", "byOL",      "bySC"};
inline constexpr char kRedeployLead[] = "**";
inline constexpr char kRedeploy[] = "Redeploy";

// isomerscan's table: the column titles, then per calculation its number
// (printed before the calculation runs when there is one thread), energy,
// seconds and state; the line after the last row.
inline constexpr const char* kCalculationColumns[] = {"#", "Energy", "Time", "State"};
inline constexpr char kCalculationsFinished[] = "All the calculations are finished!";

}  // namespace LogMarkers
}  // namespace melliflux

#endif
