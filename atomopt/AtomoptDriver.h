#ifndef MELLIFLUX_ATOMOPT_ATOMOPTDRIVER_H
#define MELLIFLUX_ATOMOPT_ATOMOPTDRIVER_H

namespace melliflux {

// The whole atomopt program; returns its exit status.
int AtomoptMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
