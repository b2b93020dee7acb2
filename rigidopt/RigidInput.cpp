/*
 * The constructor fills its fields in the order of the reader's calls: cluster file name,
 * population size, then the search settings, which also set resultFileName.
 */
#include "RigidInput.h"

#include "InputFileLines.h"
#include "RunStatus.h"

namespace melliflux {

RigidInput::RigidInput(const std::string& fileName) : inputFileName(fileName) {
  InputFileLines in(fileName);
  clusterFileName = in.Word("Cannot read the cluster file name.");
  abc.populationSize = in.Integer("An integer is required for the size of population.");
  in.Positive(abc.populationSize, "The size of population (%d) in [ %s ] should be positive.");
  in.SearchSettings(abc, resultFileName);
}

}  // namespace melliflux
