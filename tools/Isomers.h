#ifndef MELLIFLUX_TOOLS_ISOMERS_H
#define MELLIFLUX_TOOLS_ISOMERS_H

namespace melliflux {

// isomers [options] RESULT [LOG] sorts the structures of a run (RESULT-LM/
// of isomerscan, atomopt or rigidopt, and the global minimum) into
// isomers, conformers, duplicates, fragments and failed calculations
// (IsomerSorting) and writes RESULT-isomers.txt and RESULT-isomers.xyz. The
// log, when given, adds the failed states of isomerscan's rows and the
// program where the files do not tell it.
//
// Messages go to standard output, as for the other tools: the table, then
// "Written [ ... ]". Exit status 0: sorted; 1: sorted, but the log is not a
// run's output, belongs to another result or ends before its closing block
// ("Warning: ..." lines); 255: nothing written ("Error: ..." line).
int IsomersMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
