#ifndef MELLIFLUX_COMMON_WAYBACK_H
#define MELLIFLUX_COMMON_WAYBACK_H

#include <string>

#include "ProgramOptions.h"

namespace melliflux {

// The way back to a stopped run, told on standard error (standard output,
// the run's report, stays as it is): after a run that ended on a signal or
// an error once it had a checkpoint, the command that continues it; and
// when a new run finds the directory of an earlier one with its checkpoint
// beside it, that --continue continues that run and that deleting the
// directory loses it.
class WayBack {
 public:
  // The command that continues the run of program with options: --continue
  // and the options that shape the run (--funnel, --symbols, --calc-timeout,
  // --checkpoint-interval when not the default) before the input file,
  // each word quoted for the shell where it needs it. funnel: the run to
  // continue is a funnel search.
  static std::string ContinueCommand(const char* program, const ProgramOptions& options,
                                     bool funnel);

  // The program and its options, before anything can fail for a directory
  // that exists.
  static void Prepare(const char* program, const ProgramOptions& options);

  // Before the search (after a continued run's checks, before the first
  // checkpoint of a new one): from here on an error exit or a signal tells
  // how to continue, once checkpoint holds this run (a continued run's
  // file does from the start; a new run's once it has written it). The
  // text is made here, so that the signal handler only writes it. A new
  // run that finds a checkpoint of this program says that it replaces it,
  // and how that run would be continued instead.
  static void Arm(const std::string& checkpoint, bool continued);

  // The error exit for the directory that exists is about to be taken:
  // when checkpoint is beside it and is this program's, says how to
  // continue that run instead.
  static void ExplainExistingDirectory(const std::string& directory,
                                       const std::string& checkpoint);

  // The word as the shell reads it back: as it is when it holds only
  // characters the shell takes literally, else in single quotes.
  static std::string Quote(const std::string& word);
};

}  // namespace melliflux

#endif
