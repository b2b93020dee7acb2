#ifndef MELLIFLUX_RIGIDOPT_RIGIDOPTDRIVER_H
#define MELLIFLUX_RIGIDOPT_RIGIDOPTDRIVER_H

namespace melliflux {

// The whole rigidopt program; returns its exit status.
int RigidoptMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
