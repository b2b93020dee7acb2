#ifndef MELLIFLUX_TESTS_CHECKPOINTTEXT_H
#define MELLIFLUX_TESTS_CHECKPOINTTEXT_H

#include <string>

#include <gtest/gtest.h>

#include "Checkpoint.h"

namespace melliflux::test {

// The whole checkpoint file that program writes for state (its Write, in
// format version version), as a run writes it: counted first, then
// formatted into a buffer of that size.
template <class State>
std::string CheckpointText(const State& state, const char* program, int version) {
  CheckpointWriter counter;
  CheckpointWriter::File(counter, program, version,
                         [&state](CheckpointWriter& w) { state.Write(w); });
  std::string text(counter.Size(), '\0');
  CheckpointWriter w(&text[0], text.size());
  CheckpointWriter::File(w, program, version,
                         [&state](CheckpointWriter& body) { state.Write(body); });
  EXPECT_TRUE(w.Fits());
  EXPECT_EQ(w.Size(), counter.Size());
  return text;
}

// The same in the version the state itself says (its Version()).
template <class State>
std::string CheckpointText(const State& state, const char* program) {
  return CheckpointText(state, program, state.Version());
}

}  // namespace melliflux::test

#endif
