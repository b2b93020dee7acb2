#ifndef MELLIFLUX_TESTS_CONTINUEDRUN_H
#define MELLIFLUX_TESTS_CONTINUEDRUN_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "CliHarness.h"
#include "TestSupport.h"

namespace melliflux::test {

// What a run's standard output and files tell of its course, for the tests
// that stop a run and continue it.

// The optimizers' progress rows, in order.
std::vector<std::string> Rows(const std::string& out);
// The rows of either table: the optimizers' progress rows, or the scan's
// rows (number, energy, state) without their run times.
std::vector<std::string> TableRows(const std::string& out);
// The generation a continued optimizer says it goes on from; -1 if it says none.
int ContinuedFrom(const std::string& out);
// Where a continued run goes on: the generation of an optimizer, the
// number of calculations a scan took back; -1 if it says none.
int ContinuedAt(const std::string& out);
// The line of the final energy, or "" when there is none.
std::string FinalEnergyLine(const std::string& out);
// Every file below dir whose name starts with one of prefixes, with its text.
std::map<std::string, std::string> Results(const TempDir& dir,
                                           const std::vector<std::string>& prefixes);

// Expects the run continued in parts to end as the uninterrupted run in
// whole did: it goes on no earlier than the generation before the stopped
// run's stoppedAfter-th table row, its table rows are the uninterrupted
// run's from there on, and its final energy line and result files (below
// results, not none) are the same.
void ExpectEndsAsTheUninterruptedRun(const RunResult& uninterrupted, const TempDir& whole,
                                     const RunResult& continued, const TempDir& parts,
                                     std::size_t stoppedAfter,
                                     const std::vector<std::string>& results);

}  // namespace melliflux::test

#endif
