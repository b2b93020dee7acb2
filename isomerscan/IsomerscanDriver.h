#ifndef MELLIFLUX_ISOMERSCAN_ISOMERSCANDRIVER_H
#define MELLIFLUX_ISOMERSCAN_ISOMERSCANDRIVER_H

namespace melliflux {

// The whole isomerscan program; returns its exit status.
int IsomerscanMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
