/*
 * Runs ResultPageMain on the raw arguments and gives its result to the shell.
 */
#include "ResultPage.h"

int main(int argc, char* argv[]) { return melliflux::ResultPageMain(argc, argv); }
