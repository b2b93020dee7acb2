/*
 * Passes the command line to RigidoptMain and returns its exit status.
 */
#include "RigidoptDriver.h"

int main(int argc, char* argv[]) { return melliflux::RigidoptMain(argc, argv); }
