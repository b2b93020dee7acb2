#include "RunLog.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "LineGrammar.h"
#include "LogMarkers.h"
#include "ResultFiles.h"
#include "TextFile.h"

namespace melliflux {

namespace {

using namespace LogMarkers;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The words of a line and where each ends.
std::vector<std::string> Words(const std::string& line, std::vector<std::size_t>* ends = nullptr) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > begin) {
      words.push_back(line.substr(begin, i - begin));
      if (ends != nullptr) ends->push_back(i);
    }
  }
  return words;
}

// A table number: a real, or what printf makes of a non-finite value.
bool TableReal(const std::string& word, double& value) {
  if (MatchReal(word, value)) return true;
  if (word == "nan" || word == "-nan") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (word == "inf" || word == "-inf") {
    value = word[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return false;
}

bool TableInteger(const std::string& word, int& value) { return MatchInteger(word, value); }

// A number for each column: generation, diversity, maxE, minE, byEM, byOL, bySC.
bool ReadProgressRow(const std::vector<std::string>& w, ProgressRow& row) {
  return w.size() == std::size(kProgressColumns) && TableInteger(w[0], row.generation) &&
         TableReal(w[1], row.diversity) && TableReal(w[2], row.maxE) &&
         TableReal(w[3], row.minE) && TableInteger(w[4], row.byEM) &&
         TableInteger(w[5], row.byOL) && TableInteger(w[6], row.bySC);
}

// "%5d %15.8f %10u   %s": number, energy, seconds, state.
bool ReadCalculationRow(const std::string& line, CalculationRow& row) {
  std::vector<std::size_t> ends;
  const std::vector<std::string> w = Words(line, &ends);
  int index = 0, seconds = 0;
  double energy = 0.0;
  if (w.size() < 4 || !TableInteger(w[0], index) || index < 0 || !TableReal(w[1], energy)) {
    return false;
  }
  // The seconds are unsigned; a long calculation may pass the int range.
  long long s = 0;
  if (TableInteger(w[2], seconds)) {
    s = seconds;
  } else if (w[2].size() <= 12 && w[2].find_first_not_of("0123456789") == std::string::npos) {
    s = std::stoll(w[2]);
  } else {
    return false;
  }
  row.index = index;
  row.energy = energy;
  row.seconds = s;
  row.state = TrimBlanks(line.substr(ends[2]));
  return true;
}

bool IsRuling(const std::string& trimmed, char c, std::size_t least) {
  return trimmed.size() >= least && trimmed.find_first_not_of(c) == std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// What follows marker, which text starts with.
std::string After(const std::string& text, const char* marker) {
  return text.substr(std::strlen(marker));
}

// A time as the frame prints it, "TIME.", without its full stop.
std::string TimeOf(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A report section's heading, its title between the section marks.
bool SectionTitle(const std::string& trimmed, std::string& title) {
  const std::size_t open = std::strlen(kSectionOpen), close = std::strlen(kSectionClose);
  if (trimmed.size() < open + close + 1 || !StartsWith(trimmed, kSectionOpen) ||
      !EndsWith(trimmed, kSectionClose)) {
    return false;
  }
  title = TrimBlanks(trimmed.substr(open, trimmed.size() - open - close));
  return !title.empty() && title.find_first_not_of('-') != std::string::npos;
}

// Sections longer than this (a results report of many thousand minima)
// keep their first lines only; the structures carry the rest.
const std::size_t kSectionLines = 2000;

// The line of a parameter report that names the run's result: the name
// and the program whose line it is. Each program writes the name with its
// own ending; a line without it names nothing this reader knows.
bool ResultNameLine(const std::string& trimmed, std::string& name, std::string& program) {
  struct Form {
    const char* key;
    const char* ending;
    const char* program;
  };
  static const Form kForms[] = {
      {kAtomoptResult, kAtomoptFiles, "atomopt"},
      {kRigidoptResult, kRigidoptFiles, "rigidopt"},
      {kIsomerscanResult, kMinimaDirectory, "isomerscan"},
  };
  for (const Form& form : kForms) {
    if (!StartsWith(trimmed, form.key)) continue;
    const std::string value = TrimBlanks(After(trimmed, form.key));
    const std::string ending = form.ending;
    if (value.size() <= ending.size() || !EndsWith(value, ending)) return false;
    name = value.substr(0, value.size() - ending.size());
    program = form.program;
    return true;
  }
  return false;
}

bool IsProgram(const std::string& name) {
  return name == "atomopt" || name == "rigidopt" || name == "isomerscan";
}

// Reads a log line by line. Each kind of line has its reader, and a line
// goes to the first that takes it: the start of a run, its start report,
// the closing blocks, the banner's version and the warnings, the report
// sections, the tables.
class LogReader {
 public:
  void Read(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = TrimBlanks(line);
    StartOfRun(trimmed) || StartReportLine(line, trimmed) || Ending(line, trimmed) ||
        VersionOrWarning(line, trimmed) || ReportLine(line, trimmed) || TableLine(line, trimmed);
  }

  // The log read; no run's output gives an empty one.
  RunLog Finish() {
    log_.isRunOutput = sawStart_ || sawTable_ || sawCalculationTable_ ||
                       log_.end.kind != RunEnd::Kind::kNone;
    if (!log_.isRunOutput) return RunLog();
    log_.program = Program();
    if (log_.runs == 0) log_.runs = 1;
    return log_;
  }

 private:
  enum class Closing { kNone, kNormal, kError };

  // A log appended to by a later run: the page is about the last run, all
  // that came before is forgotten but the count of runs and the version.
  bool StartOfRun(const std::string& trimmed) {
    if (!StartsWith(trimmed, kProgramStartsAt)) return false;
    const int runs = log_.runs;
    const std::string version = log_.version;
    *this = LogReader();
    log_.runs = runs + 1;
    log_.version = version;
    sawStart_ = inStartReport_ = true;
    log_.startReport.emplace_back(TrimBlanks(kProgramStartsAt),
                                  TimeOf(After(trimmed, kProgramStartsAt)));
    return true;
  }

  // "Key: value" lines up to an empty line; a line without a colon is left
  // to the other readers.
  bool StartReportLine(const std::string& line, const std::string& trimmed) {
    if (!inStartReport_) return false;
    if (trimmed.empty()) {
      inStartReport_ = false;
      return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    const std::string key = TrimBlanks(line.substr(0, colon));
    const std::string value = TrimBlanks(line.substr(colon + 1));
    log_.startReport.emplace_back(key, value);
    if (key == kCommandLine) {
      const std::size_t open = value.find('"'), close = value.rfind('"');
      log_.commandLine = open != std::string::npos && close > open
                             ? TrimBlanks(value.substr(open + 1, close - open - 1))
                             : value;
    }
    return true;
  }

  // The closing blocks: their head, the time, an error's message (over as
  // many lines as it takes) and the run time.
  bool Ending(const std::string& line, const std::string& trimmed) {
    if (trimmed == kNormalEnd || trimmed == kErrorEnd) {
      closing_ = trimmed == kNormalEnd ? Closing::kNormal : Closing::kError;
      inSection_ = false;
      return true;
    }
    if (closing_ == Closing::kNormal && StartsWith(trimmed, kNormalTerminationAt)) {
      log_.end = RunEnd();
      log_.end.kind = RunEnd::Kind::kNormal;
      log_.end.time = TimeOf(After(trimmed, kNormalTerminationAt));
      return true;
    }
    if (closing_ == Closing::kError && StartsWith(line, kErrorOccurs)) {
      log_.end = RunEnd();
      log_.end.kind = RunEnd::Kind::kError;
      log_.end.message = After(line, kErrorOccurs);
      inErrorMessage_ = true;
      return true;
    }
    if (closing_ == Closing::kError && StartsWith(trimmed, kErrorTerminationAt)) {
      inErrorMessage_ = false;
      log_.end.time = TimeOf(After(trimmed, kErrorTerminationAt));
      return true;
    }
    if (inErrorMessage_) {
      log_.end.message += "\n" + line;
      return true;
    }
    if (closing_ != Closing::kNone && StartsWith(trimmed, kTotalRunTime)) {
      log_.end.runTime = trimmed;
      closing_ = Closing::kNone;
      return true;
    }
    return false;
  }

  bool VersionOrWarning(const std::string& line, const std::string& trimmed) {
    if (StartsWith(trimmed, std::string(kSuiteName) + " ") && Words(trimmed).size() == 2) {
      log_.version = trimmed;
      return true;
    }
    if (StartsWith(line, kWarning)) {
      log_.warnings.push_back(After(line, kWarning));
      return true;
    }
    return false;
  }

  // A section's title and its lines; the section ends at an empty line or
  // a rule, which the other readers see as well.
  bool ReportLine(const std::string& line, const std::string& trimmed) {
    std::string title;
    if (SectionTitle(trimmed, title)) {
      log_.sections.push_back(LogSection{title, {}});
      inSection_ = true;
      return true;
    }
    if (!inSection_) return false;
    if (trimmed.empty() || IsRuling(trimmed, kSectionRule, 20)) {
      inSection_ = false;
      return false;
    }
    std::vector<std::string>& lines = log_.sections.back().lines;
    if (lines.size() < kSectionLines) {
      lines.push_back(line);
    } else if (lines.size() == kSectionLines) {
      lines.push_back("...");
    }
    ReportField(trimmed);
    return true;
  }

  // The fields of the parameter reports that name the run's files or tell
  // its program.
  void ReportField(const std::string& trimmed) {
    if (StartsWith(trimmed, kTemporaryFileName)) {
      std::string base = TrimBlanks(After(trimmed, kTemporaryFileName));
      const std::string ending = kAtomoptFiles;
      if (base.size() > ending.size() && EndsWith(base, ending)) {
        base.resize(base.size() - ending.size());
      }
      log_.temporaryBase = base;
    }
    std::string name, program;
    if (ResultNameLine(trimmed, name, program)) {
      log_.resultName = name;
      reportProgram_ = program;
    }
    if (StartsWith(trimmed, kForceFieldType)) sawForceField_ = true;
    if (StartsWith(trimmed, kClusterFileName)) sawClusterFile_ = true;
  }

  // The optimizers' progress table with its redeployments, and isomerscan's
  // table of calculations.
  bool TableLine(const std::string& line, const std::string& trimmed) {
    static const std::vector<std::string> kProgressTitles(std::begin(kProgressColumns),
                                                          std::end(kProgressColumns));
    static const std::vector<std::string> kCalculationTitles(std::begin(kCalculationColumns),
                                                             std::end(kCalculationColumns));
    const std::vector<std::string> words = Words(line);
    if (words == kProgressTitles) {
      sawTable_ = true;
      return true;
    }
    if (words == kCalculationTitles) {
      sawCalculationTable_ = inCalculationTable_ = true;
      return true;
    }
    if (inCalculationTable_) {
      CalculationLine(line, trimmed, words);
      return true;
    }
    ProgressRow row;
    if (ReadProgressRow(words, row)) {
      log_.rows.push_back(row);
      return true;
    }
    if (!words.empty() && words[0] == kRedeployLead &&
        trimmed.find(kRedeploy) != std::string::npos) {
      log_.redeployments.push_back(log_.rows.empty() ? 0 : log_.rows.back().generation);
      return true;
    }
    return false;
  }

  void CalculationLine(const std::string& line, const std::string& trimmed,
                       const std::vector<std::string>& words) {
    CalculationRow row;
    int index = 0;
    if (ReadCalculationRow(line, row)) {
      log_.calculations.push_back(row);
      log_.runningCalculation = -1;
    } else if (words.size() == 1 && TableInteger(words[0], index) && index >= 0) {
      // The row is printed in two parts, its number before the calculation.
      log_.runningCalculation = index;
    } else if (trimmed == kCalculationsFinished) {
      inCalculationTable_ = false;
    }
  }

  // The program whose output the log is: the command line names it, or
  // else the report's result line, its table or its keys tell it.
  std::string Program() const {
    const std::vector<std::string> command = Words(log_.commandLine);
    if (!command.empty() && IsProgram(PathBaseName(command[0]))) return PathBaseName(command[0]);
    if (!reportProgram_.empty()) return reportProgram_;
    if (sawCalculationTable_) return "isomerscan";
    if (sawForceField_) return "atomopt";
    if (sawClusterFile_) return "rigidopt";
    return "";
  }

  RunLog log_;
  bool sawStart_ = false, sawTable_ = false, sawCalculationTable_ = false;
  bool sawForceField_ = false, sawClusterFile_ = false;
  std::string reportProgram_;  // the program whose result line the report holds
  bool inStartReport_ = false, inSection_ = false, inCalculationTable_ = false;
  Closing closing_ = Closing::kNone;
  bool inErrorMessage_ = false;
};

}  // namespace

RunLog ReadRunLog(const std::string& text) {
  LogReader reader;
  for (const std::string& line : SplitLines(text)) reader.Read(line);
  return reader.Finish();
}

}  // namespace melliflux
