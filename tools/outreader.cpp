/*
 * Hands the arguments, program name included, to OutReaderMain and returns its status.
 */
#include "OutReader.h"

int main(int argc, char* argv[]) { return melliflux::OutReaderMain(argc, argv); }
