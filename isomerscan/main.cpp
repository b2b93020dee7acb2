/*
 * Hands the command line to IsomerscanMain and returns its exit status.
 */
#include "IsomerscanDriver.h"

int main(int argc, char* argv[]) { return melliflux::IsomerscanMain(argc, argv); }
