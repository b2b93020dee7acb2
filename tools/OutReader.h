#ifndef MELLIFLUX_TOOLS_OUTREADER_H
#define MELLIFLUX_TOOLS_OUTREADER_H

namespace melliflux {

// The outreader program; returns its exit status.
int OutReaderMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
