#ifndef MELLIFLUX_TOOLS_RESULTFILES_H
#define MELLIFLUX_TOOLS_RESULTFILES_H

#include <string>
#include <vector>

namespace melliflux {

// The structures a search left behind, as resultpage reads them: the XYZ
// files of atomopt (RESULT.xyz), rigidopt (RESULT-OPT.xyz) and the local
// minima or calculations of all three (RESULT-LM/0.xyz, 1.xyz, ...). Errors
// end the program through ToolExit ("Error: ..." on standard output, status
// 255): a page that silently left out a broken file would mislead.

// One structure file.
struct Structure {
  std::string label;  // how the page names it: "Global minimum", "Local minimum 3", ...
  std::string file;   // the path it was read from
  int index = -1;     // its number in RESULT-LM/, -1 for the global minimum
  // Line 2 held an energy. A failed isomerscan calculation writes "nan"
  // there: hasEnergy is true and energy NaN.
  bool hasEnergy = false;
  double energy = 0.0;
  std::vector<std::string> symbols;
  std::vector<double> coordinates;  // x, y, z per atom
};

// Reads one XYZ file of the suite: count line, energy line, atom lines. The
// energy line is "Energy = E au" (atomopt, isomerscan) or "Energy: E"
// (rigidopt); any other second line means no energy. An atom line is a
// symbol (letters, or any word without blanks, as isomerscan's formula
// allows; possibly none) and three finite coordinates.
Structure ReadStructureFile(const std::string& path, const std::string& label, int index);

// Which program's files a result holds.
enum class ResultKind { kAtomopt, kRigidopt, kIsomerscan };
const char* ResultKindName(ResultKind kind);

struct ResultFiles {
  ResultKind kind = ResultKind::kIsomerscan;
  // The global minimum came from the run's running-best file because the
  // run has not written its result (yet): the file's name, else empty.
  std::string runningBest;
  std::vector<Structure> structures;  // global minimum (if any) first, then RESULT-LM/ in order
};

// What a caller knows about the run from elsewhere (its log).
struct ResultHints {
  std::string program;        // "atomopt", "rigidopt", "isomerscan" or empty
  std::string temporaryBase;  // the run's running-best base name ("...-OPT"), or empty
};

// Reads every structure of the result named result (a path without
// extension, as the input file gave it). The files tell which program left
// them (KindOfFiles); where they do not, hints.program does.
ResultFiles ReadResultFiles(const std::string& result, const ResultHints& hints);

// Which program left the files of result, where the files tell: RESULT.xyz
// is atomopt's, RESULT-OPT.xyz and RESULT-LM/0.cluster are rigidopt's.
// False where they do not (isomerscan's RESULT-LM/ alone, or a run that has
// written no result yet).
bool KindOfFiles(const std::string& result, ResultKind& kind);

// The result name that resultpage's argument names: the argument, or for a
// structure file the name without ".xyz" (RESULT.xyz and dir/RESULT.xyz
// name RESULT and dir/RESULT). rigidopt's global minimum RESULT-OPT.xyz
// names RESULT where RESULT-OPT.cluster lies beside it or logProgram (the
// program of the log given with it) is rigidopt; else it is the atomopt
// result RESULT-OPT.
std::string ResultNameOfArgument(const std::string& argument, const std::string& logProgram);

// The last part of a path: "runs/au13" and "/tmp/runs/au13/" give "au13".
std::string PathBaseName(const std::string& path);

// The text without the blanks (spaces, tabs) around it.
std::string TrimBlanks(const std::string& text);

// The text of a file's line fit to quote in a message: control characters
// and bytes beyond ASCII (the suite's files are ASCII) become '?' and a long
// line is cut, so that a binary file cannot send terminal control sequences
// through the message.
std::string QuotedExcerpt(const std::string& line);

}  // namespace melliflux

#endif
