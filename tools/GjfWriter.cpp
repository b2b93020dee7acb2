#include "GjfWriter.h"

#include <cstdio>

#include "ExchangeProtocol.h"
#include "LineGrammar.h"
#include "StandardOutput.h"
#include "TextFile.h"
#include "ToolExit.h"

namespace melliflux {

void LoadOptions(const std::string& path, std::string& header, std::string& trailer) {
  TextFile file;
  if (!file.Open(path)) ToolExit("Error: Fail to open option file [ %s ].\n", path.c_str());
  header.clear();
  trailer.clear();
  if (!ReadMarkedBlock(file, header) || !ReadMarkedBlock(file, trailer)) {
    ToolExit("Incorrect option file [ %s ] format near: \" %s \".\n", path.c_str(), "");
  }
}

void WriteGJF(const std::string& xyzPath, const std::string& header, const std::string& trailer) {
  std::fputs(header.c_str(), stdout);
  TextFile file;
  if (!file.Open(xyzPath)) {
    // Go on with no content: the count line then fails and ends the program.
    std::printf("Error: Fail to open XYZ file [ %s ].\n", xyzPath.c_str());
  }
  const std::string& countLine = file.Next();
  int count = 0;
  // The suite never writes a negative count; such a line is as malformed as any other.
  if (!MatchInteger(countLine, count) || count < 0) {
    ToolExit("Error: Incorrect XYZ file [ %s ] format near: \" %s \".\n", xyzPath.c_str(),
             countLine.c_str());
  }
  file.Next();  // the comment line is not looked at
  std::string symbol;
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < count; ++i) {
    const std::string& line = file.Next();
    if (!MatchAtomLine(line, symbol, x, y, z)) {
      ToolExit("Error: Incorrect XYZ file [ %s ] format near: \" %s \".\n", xyzPath.c_str(),
               line.c_str());
    }
    std::printf("%5s %15.8f %15.8f %15.8f\n", symbol.c_str(), x, y, z);
  }
  std::printf("\n%s\n\n", trailer.c_str());
}

int GjfWriterMain(int argc, char* argv[]) {
  if (argc != 3) ToolExit("gjfwriter optionfn xyzfn\n");
  std::string header, trailer;
  LoadOptions(argv[1], header, trailer);
  WriteGJF(argv[2], header, trailer);
  return StandardOutput::Finish(0, 255);
}

}  // namespace melliflux
