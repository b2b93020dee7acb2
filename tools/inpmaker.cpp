/*
 * Forwards argc and argv to InpMakerMain, whose return value becomes the exit status.
 */
#include "InpMaker.h"

int main(int argc, char* argv[]) { return melliflux::InpMakerMain(argc, argv); }
