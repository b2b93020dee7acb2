#ifndef MELLIFLUX_TESTS_CHECKPOINTTEXT_H
#define MELLIFLUX_TESTS_CHECKPOINTTEXT_H

#include <cstdio>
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

// text with its end line made to fit what stands before it once more: a
// file edited by someone who knows the format.
inline std::string Resealed(const std::string& text) {
  const std::string body = text.substr(0, text.rfind("\nend ") + 1);
  char end[32];
  std::snprintf(end, sizeof end, "end %016llx\n",
                static_cast<unsigned long long>(Fingerprint(body)));
  return body + end;
}

// A record of format version 2 as version 1 wrote it: the version in the
// first line, and without the walk line that version 2 added.
inline std::string AsVersionOne(const std::string& text) {
  std::string old = text;
  const std::string head = "Melliflux checkpoint 2 ";
  EXPECT_EQ(old.compare(0, head.size(), head), 0) << old.substr(0, 40);
  old[head.size() - 2] = '1';
  const std::size_t walk = old.find("\nwalk ");
  EXPECT_NE(walk, std::string::npos);
  if (walk != std::string::npos) old.erase(walk, old.find('\n', walk + 1) - walk);
  return Resealed(old);
}

}  // namespace melliflux::test

#endif
