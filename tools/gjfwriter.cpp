/*
 * Passes the command line unchanged to GjfWriterMain and exits with its result.
 */
#include "GjfWriter.h"

int main(int argc, char* argv[]) { return melliflux::GjfWriterMain(argc, argv); }
