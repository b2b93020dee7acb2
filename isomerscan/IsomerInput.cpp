/*
 * Reads the input file in a single pass, so the order of the file.Next() calls is the layout the
 * file must have. Lines go through triminput before they are interpreted, while the messages for
 * the name and count lines quote the raw text. Input that fails a check ends in
 * RunStatus::ErrorTermination.
 */
#include "IsomerInput.h"

#include "ChemicalFormula.h"
#include "ExchangeProtocol.h"
#include "LineGrammar.h"
#include "RunStatus.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace melliflux {

namespace {
const char* const kMarker = ">>>>";
}  // namespace

IsomerInput::IsomerInput(const std::string& path) : inputFileName(path) {
  TextFile file;
  if (!file.Open(path)) {
    RunStatus::ErrorTermination("Cannot open input file [ %s ].", path.c_str());
  }

  const std::string& nameLine = file.Next();
  if (!MatchWord(triminput(nameLine), resultName)) {
    RunStatus::ErrorTermination(
        "Error input in [ %s ] near \n    %s \nCannot read the result file name.", path.c_str(),
        nameLine.c_str());
  }

  ParseSymbols(triminput(file.Next()));

  // Taken as it stands, with no check here; the scan later passes it to the generator's
  // Initialization.
  structureType = triminput(file.Next());

  const std::string& countLine = file.Next();
  if (!MatchInteger(triminput(countLine), maxCalculations) || maxCalculations < 1) {
    RunStatus::ErrorTermination(
        "Error input in [ %s ] near \n    %s \nA positive number is required.", path.c_str(),
        countLine.c_str());
  }

  // The opening marker is consumed here, so ReadMarkedBlock starts at the first command line.
  if (!IsMarkerLine(triminput(file.Next()))) {
    RunStatus::ErrorTermination("Commands should start by \"%s\".", kMarker);
  }
  // The command block is read as the exchange protocol reads its blocks, from
  // the cleaned lines; an empty cleaned line stays an (empty) command.
  std::string cleaned;
  std::string block;
  const bool closed = ReadMarkedBlock(
      [&file, &cleaned]() -> const std::string* {
        // A null pointer reports the end of the file. Otherwise the pointer refers to cleaned,
        // which is declared outside the lambda so that it outlives the call.
        if (file.AtEnd()) return nullptr;
        cleaned = triminput(file.Next());
        return &cleaned;
      },
      block);
  if (!closed) RunStatus::ErrorTermination("Commands should terminate by \"%s\".", kMarker);
  commands = SplitLines(block);
}

void IsomerInput::ParseSymbols(const std::string& line) {
  ChemicalFormula read;
  switch (ChemicalFormula::Read(line, MaxAtoms, read)) {
    // Only this case breaks; the others rely on ErrorTermination not returning, or they would fall
    // into the next message.
    case ChemicalFormula::Problem::kNone: break;
    case ChemicalFormula::Problem::kOddWords:
      RunStatus::ErrorTermination(
          "Error format in [ %s ] near \n    %s \nIt should be like \"C 2 H 6 O 1 \"",
          inputFileName.c_str(), line.c_str());
    case ChemicalFormula::Problem::kNotPositive:
      RunStatus::ErrorTermination(
          "Error input in [ %s ] near \n    %s \nA positive integer is required.",
          inputFileName.c_str(), line.c_str());
    case ChemicalFormula::Problem::kTooMany:
      RunStatus::ErrorTermination(
          "Error input in [ %s ] near \n    %s \nThe formula should hold at most %d atoms.",
          inputFileName.c_str(), line.c_str(), MaxAtoms);
  }
  formula.clear();
  // Counts are added, not assigned: parts of C 2, H 6 and C 1 give C 3 and H 6. Clearing first
  // makes a second call replace the formula instead of adding to it.
  for (const auto& [symbol, count] : read.parts) formula[symbol] += count;
}

int IsomerInput::AtomCount() const {
  int total = 0;
  for (const auto& entry : formula) total += entry.second;
  return total;
}

}  // namespace melliflux
