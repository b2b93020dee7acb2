/*
 * Starts IsomersMain with the untouched arguments; its return value ends the process.
 */
#include "Isomers.h"

int main(int argc, char* argv[]) { return melliflux::IsomersMain(argc, argv); }
