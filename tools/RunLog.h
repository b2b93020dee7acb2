#ifndef MELLIFLUX_TOOLS_RUNLOG_H
#define MELLIFLUX_TOOLS_RUNLOG_H

#include <string>
#include <utility>
#include <vector>

namespace melliflux {

// The standard output of an atomopt, rigidopt or isomerscan run, as
// resultpage reads it. The reader never fails: it takes the lines it knows
// (start report, report sections, progress rows, isomerscan's calculation
// rows, warnings, the closing block) wherever they stand and passes over the
// rest, so a log cut off mid-run, one of a newer version with more lines, or
// one with the external commands' own output mixed in still gives what it
// holds. Numbers that cannot be read (nan in a row) are kept as NaN.

// One row of the optimizers' progress table.
struct ProgressRow {
  int generation = 0;
  double diversity = 0.0, maxE = 0.0, minE = 0.0;
  int byEM = 0, byOL = 0, bySC = 0;
};

// One row of isomerscan's table.
struct CalculationRow {
  int index = 0;
  double energy = 0.0;  // NaN for a failed calculation
  long long seconds = 0;
  std::string state;
};

// The block a run ends with.
struct RunEnd {
  enum class Kind { kNone, kNormal, kError };
  Kind kind = Kind::kNone;
  std::string time;     // "Normal termination at ..." / "Error termination at ..."
  std::string message;  // after "Error occurs: " (its continuation lines joined by '\n')
  std::string runTime;  // the "Total run time: ..." line
};

// A report section " -- Title --" and the lines under it.
struct LogSection {
  std::string title;
  std::vector<std::string> lines;
};

struct RunLog {
  // The text holds a run's start report, a table or a closing block.
  bool isRunOutput = false;
  // Runs in the text (a log appended to by several runs); the rest is the last one's.
  int runs = 0;
  std::string program;      // "atomopt", "rigidopt", "isomerscan" or empty
  std::string version;      // the banner's "Melliflux 1.3"
  std::string commandLine;  // between the quotes of "Command line: "
  std::vector<std::pair<std::string, std::string>> startReport;  // "Key: value" lines
  std::vector<LogSection> sections;
  std::string temporaryBase;  // "Temporary file name:" without ".gjf/.xyz"
  // The result name as the run's parameter report gives it (atomopt's
  // "Result will be stored in:     NAME.gjf/.xyz", rigidopt's "Result file
  // name:     NAME.(cluster/xyz/gjf)", isomerscan's "Result file directory:
  // NAME-LM"): a path relative to the directory the run ran in. Empty when
  // the log gives none (cut off before the report).
  std::string resultName;
  std::vector<std::string> warnings;
  std::vector<ProgressRow> rows;
  std::vector<int> redeployments;  // the generation after which each redeployment came
  std::vector<CalculationRow> calculations;
  int runningCalculation = -1;  // a calculation row begun but not completed
  RunEnd end;
};

RunLog ReadRunLog(const std::string& text);

}  // namespace melliflux

#endif
