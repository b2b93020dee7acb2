#include "MellifluxInput.h"

#include "LineGrammar.h"
#include "RunStatus.h"
#include "TextFile.h"
#include "tinyfun.h"

namespace melliflux {

const std::string RANDOMGUESSFLAG = "*";
std::string tmpfn = "tmpfile";

namespace {

class InputLines {
 public:
  explicit InputLines(const std::string& fileName) : fileName_(fileName) {
    if (!file_.Open(fileName)) {
      RunStatus::ErrorTermination("Cannot open input file [ %s ].", fileName.c_str());
    }
  }

  int Integer(const char* kindMessage) {
    const std::string& raw = file_.Next();
    int value = 0;
    if (!MatchInteger(MellifluxInput::triminput(raw), value)) Fail(raw, kindMessage);
    return value;
  }

  double Real(const char* kindMessage) {
    const std::string& raw = file_.Next();
    double value = 0.0;
    if (!MatchReal(MellifluxInput::triminput(raw), value)) Fail(raw, kindMessage);
    return value;
  }

  std::string Word(const char* kindMessage) {
    const std::string& raw = file_.Next();
    std::string value;
    if (!MatchWord(MellifluxInput::triminput(raw), value)) Fail(raw, kindMessage);
    return value;
  }

  void Positive(int value, const char* message) const {
    if (value <= 0) RunStatus::ErrorTermination(message, value, fileName_.c_str());
  }

 private:
  [[noreturn]] void Fail(const std::string& raw, const char* kindMessage) const {
    RunStatus::ErrorTermination("Error input in [ %s ] near \n    %s \n%s", fileName_.c_str(),
                                raw.c_str(), kindMessage);
  }

  std::string fileName_;
  TextFile file_;
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

MellifluxInput::MellifluxInput(const std::string& fileName) : inputFileName(fileName) {
  InputLines in(fileName);
  atomCount = in.Integer("An integer is required for the number of atoms.");
  in.Positive(atomCount, "The number of atoms (%d) in [ %s ] should be positive.");
  seedFileName = in.Word("Cannot read the seed input file name.");
  forceFieldType = in.Word("Cannot read the force field type.");
  forceFieldFileName = in.Word("Cannot read the force field parameter file name.");
  abc.populationSize = in.Integer("An integer is required for the size of population.");
  in.Positive(abc.populationSize, "The size of population (%d) in [ %s ] should be positive.");
  abc.maximalGeneration = in.Integer("An integer is required for the maximal generation.");
  in.Positive(abc.maximalGeneration, "The maximal generation (%d) in [ %s ] should be positive.");
  abc.scoutLimit = in.Integer("An integer is required for the scout limit.");
  in.Positive(abc.scoutLimit, "The scout limit (%d) in [ %s ] should be positive.");
  abc.amplitude = in.Real("A real number is required for the mutation amplitude.");
  if (!(abc.amplitude > 0.0)) {
    RunStatus::ErrorTermination("The amplitude (%f) in [ %s ] should be positive.", abc.amplitude,
                                fileName.c_str());
  }
  resultFileName = in.Word("Cannot read the result file name.");
  abc.savedMinima = in.Integer("An integer is required for the number of saved local minima.");
  in.Positive(abc.savedMinima,
              "The number of saved local minima (%d) in [ %s ] should be positive.");
}

#pragma GCC diagnostic pop

std::string MellifluxInput::triminput(const std::string& line) { return melliflux::triminput(line); }

}  // namespace melliflux
