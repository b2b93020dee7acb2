#ifndef MELLIFLUX_TOOLS_GJFWRITER_H
#define MELLIFLUX_TOOLS_GJFWRITER_H

namespace melliflux {

// The gjfwriter program; returns its exit status.
int GjfWriterMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
