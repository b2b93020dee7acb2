/*
 * Reads the settings of a run from a text file in one pass and stops the run at the first value
 * that is missing or out of range. The order of the reads is the file format, so moving a
 * statement changes which input is accepted.
 */
#include "MellifluxInput.h"

#include "InputFileLines.h"
#include "RunStatus.h"

namespace melliflux {

std::string tmpfn = "tmpfile";

MellifluxInput::MellifluxInput(const std::string& fileName) : inputFileName(fileName) {
  InputFileLines in(fileName);
  clusterFileName = in.Word("Cannot read the cluster file name.");
  abc.populationSize = in.Integer("An integer is required for the size of population.");
  in.Positive(abc.populationSize, "The size of population (%d) in [ %s ] should be positive.");
  abc.maximalGeneration = in.Integer("An integer is required for the maximal generation.");
  in.Positive(abc.maximalGeneration, "The maximal generation (%d) in [ %s ] should be positive.");
  abc.scoutLimit = in.Integer("An integer is required for the scout limit.");
  in.Positive(abc.scoutLimit, "The scout limit (%d) in [ %s ] should be positive.");
  abc.amplitude = in.Real("A real number is required for the mutation amplitude.");
  // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
  // rejected along with zero and negative values.
  if (!(abc.amplitude > 0.0)) {
    RunStatus::ErrorTermination("The amplitude (%f) in [ %s ] should be positive.", abc.amplitude,
                                fileName.c_str());
  }
  resultFileName = in.Word("Cannot read the result file name.");
  abc.savedMinima = in.Integer("An integer is required for the number of saved local minima.");
  in.Positive(abc.savedMinima,
              "The number of saved local minima (%d) in [ %s ] should be positive.");
}

}  // namespace melliflux
