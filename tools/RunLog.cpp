#include "RunLog.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "LineGrammar.h"
#include "ResultFiles.h"
#include "TextFile.h"

namespace melliflux {

namespace {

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

// "%5d %15.8f %15.8f %15.8f %7d %7d %7d": generation, diversity, maxE, minE, byEM, byOL, bySC.
bool ReadProgressRow(const std::vector<std::string>& w, ProgressRow& row) {
  return w.size() == 7 && TableInteger(w[0], row.generation) &&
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

// " -- Title --": a report section's heading.
bool SectionTitle(const std::string& trimmed, std::string& title) {
  if (trimmed.size() < 7 || !StartsWith(trimmed, "-- ") ||
      trimmed.compare(trimmed.size() - 3, 3, " --") != 0) {
    return false;
  }
  title = TrimBlanks(trimmed.substr(3, trimmed.size() - 6));
  return !title.empty() && title.find_first_not_of('-') != std::string::npos;
}

// Sections longer than this (a results report of many thousand minima)
// keep their first lines only; the structures carry the rest.
const std::size_t kSectionLines = 2000;

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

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
      {"Result will be stored in:", ".gjf/.xyz", "atomopt"},
      {"Result file name:", ".(cluster/xyz/gjf)", "rigidopt"},
      {"Result file directory:", "-LM", "isomerscan"},
  };
  for (const Form& form : kForms) {
    if (!StartsWith(trimmed, form.key)) continue;
    const std::string value = TrimBlanks(trimmed.substr(std::strlen(form.key)));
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

}  // namespace

RunLog ReadRunLog(const std::string& text) {
  RunLog log;
  bool sawStart = false, sawTable = false, sawCalculationTable = false;
  bool sawForceField = false, sawClusterFile = false;
  std::string reportProgram;  // the program whose result line the report holds
  bool inStartReport = false, inCalculationTable = false;
  enum class Closing { kNone, kNormal, kError } closing = Closing::kNone;
  bool inErrorMessage = false;
  LogSection* section = nullptr;

  for (std::string line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = TrimBlanks(line);

    if (StartsWith(trimmed, "Program starts at ")) {
      // A log appended to by a later run: the page is about the last run.
      const int runs = log.runs;
      const std::string version = log.version;
      log = RunLog();
      log.runs = runs + 1;
      log.version = version;
      sawTable = sawCalculationTable = sawForceField = sawClusterFile = false;
      reportProgram.clear();
      inCalculationTable = false;
      closing = Closing::kNone;
      inErrorMessage = false;
      section = nullptr;
      sawStart = inStartReport = true;
      std::string time = trimmed.substr(18);
      if (!time.empty() && time.back() == '.') time.pop_back();
      log.startReport.emplace_back("Program starts at", time);
      continue;
    }
    if (inStartReport) {
      if (trimmed.empty()) {
        inStartReport = false;
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::string key = TrimBlanks(line.substr(0, colon));
        const std::string value = TrimBlanks(line.substr(colon + 1));
        log.startReport.emplace_back(key, value);
        if (key == "Command line") {
          const std::size_t open = value.find('"'), close = value.rfind('"');
          log.commandLine = open != std::string::npos && close > open
                                ? TrimBlanks(value.substr(open + 1, close - open - 1))
                                : value;
        }
        continue;
      }
    }

    // The closing blocks.
    if (trimmed == "===== (^ _ ^) =====") {
      closing = Closing::kNormal;
      section = nullptr;
      continue;
    }
    if (trimmed == "===== (@ o @) =====") {
      closing = Closing::kError;
      section = nullptr;
      continue;
    }
    if (closing == Closing::kNormal && StartsWith(trimmed, "Normal termination at ")) {
      log.end = RunEnd();
      log.end.kind = RunEnd::Kind::kNormal;
      log.end.time = trimmed.substr(22);
      if (!log.end.time.empty() && log.end.time.back() == '.') log.end.time.pop_back();
      continue;
    }
    if (closing == Closing::kError && StartsWith(line, "Error occurs: ")) {
      log.end = RunEnd();
      log.end.kind = RunEnd::Kind::kError;
      log.end.message = line.substr(14);
      inErrorMessage = true;
      continue;
    }
    if (closing == Closing::kError && StartsWith(trimmed, "Error termination at ")) {
      inErrorMessage = false;
      log.end.time = trimmed.substr(21);
      if (!log.end.time.empty() && log.end.time.back() == '.') log.end.time.pop_back();
      continue;
    }
    if (inErrorMessage) {
      log.end.message += "\n" + line;
      continue;
    }
    if (closing != Closing::kNone && StartsWith(trimmed, "Total run time:")) {
      log.end.runTime = trimmed;
      closing = Closing::kNone;
      continue;
    }

    if (StartsWith(trimmed, "Melliflux ") && Words(trimmed).size() == 2) {
      log.version = trimmed;
      continue;
    }
    if (StartsWith(line, " ! ! ! WARNING: ")) {
      log.warnings.push_back(line.substr(16));
      continue;
    }

    std::string title;
    if (SectionTitle(trimmed, title)) {
      log.sections.push_back(LogSection{title, {}});
      section = &log.sections.back();
      continue;
    }
    if (section != nullptr) {
      if (trimmed.empty() || IsRuling(trimmed, '=', 20)) {
        section = nullptr;
      } else {
        if (section->lines.size() < kSectionLines) {
          section->lines.push_back(line);
        } else if (section->lines.size() == kSectionLines) {
          section->lines.push_back("...");
        }
        if (StartsWith(trimmed, "Temporary file name:")) {
          std::string base = TrimBlanks(trimmed.substr(20));
          const std::string ending = ".gjf/.xyz";
          if (base.size() > ending.size() &&
              base.compare(base.size() - ending.size(), ending.size(), ending) == 0) {
            base.resize(base.size() - ending.size());
          }
          log.temporaryBase = base;
        }
        std::string name, program;
        if (ResultNameLine(trimmed, name, program)) {
          log.resultName = name;
          reportProgram = program;
        }
        if (StartsWith(trimmed, "Force field type:")) sawForceField = true;
        if (StartsWith(trimmed, "Cluster file name:")) sawClusterFile = true;
        continue;
      }
    }

    const std::vector<std::string> words = Words(line);
    if (words == std::vector<std::string>{"#", "Diversity", "maxE", "minE", "byEM", "byOL",
                                          "bySC"}) {
      sawTable = true;
      continue;
    }
    if (words == std::vector<std::string>{"#", "Energy", "Time", "State"}) {
      sawCalculationTable = inCalculationTable = true;
      continue;
    }
    if (inCalculationTable) {
      CalculationRow row;
      int index = 0;
      if (ReadCalculationRow(line, row)) {
        log.calculations.push_back(row);
        log.runningCalculation = -1;
      } else if (words.size() == 1 && TableInteger(words[0], index) && index >= 0) {
        // The row is printed in two parts, its number before the calculation.
        log.runningCalculation = index;
      } else if (trimmed == "All the calculations are finished!") {
        inCalculationTable = false;
      }
      continue;
    }
    ProgressRow row;
    if (ReadProgressRow(words, row)) {
      log.rows.push_back(row);
      continue;
    }
    if (!words.empty() && words[0] == "**" && trimmed.find("Redeploy") != std::string::npos) {
      log.redeployments.push_back(log.rows.empty() ? 0 : log.rows.back().generation);
      continue;
    }
  }

  log.isRunOutput = sawStart || sawTable || sawCalculationTable ||
                    log.end.kind != RunEnd::Kind::kNone;
  if (!log.isRunOutput) return RunLog();
  const std::vector<std::string> command = Words(log.commandLine);
  if (!command.empty() && IsProgram(PathBaseName(command[0]))) {
    log.program = PathBaseName(command[0]);
  } else if (!reportProgram.empty()) {
    log.program = reportProgram;
  } else if (sawCalculationTable) {
    log.program = "isomerscan";
  } else if (sawForceField) {
    log.program = "atomopt";
  } else if (sawClusterFile) {
    log.program = "rigidopt";
  }
  if (log.runs == 0) log.runs = 1;
  return log;
}

}  // namespace melliflux
