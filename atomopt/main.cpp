/*
 * Passes the command line unchanged to AtomoptMain, whose return value becomes the exit status.
 */
#include "AtomoptDriver.h"

int main(int argc, char* argv[]) { return melliflux::AtomoptMain(argc, argv); }
