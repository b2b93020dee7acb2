#ifndef MELLIFLUX_TOOLS_GJFWRITER_H
#define MELLIFLUX_TOOLS_GJFWRITER_H

#include <string>

namespace melliflux {

// gjfwriter turns the XYZ input file of the external-program protocol into a
// Gaussian job on standard output: the option file's header block, the atoms,
// an empty line, the option file's trailer block and two line breaks. Every
// error is printed to standard output (into the job the caller redirects)
// and ends the program with status 255.

// Splits the option file into its header and trailer blocks, each closed by
// a ">>>>" marker line; each line of a block is followed by "\n".
void LoadOptions(const std::string& path, std::string& header, std::string& trailer);

// Prints the job for the structure of the XYZ file at xyzPath.
void WriteGJF(const std::string& xyzPath, const std::string& header, const std::string& trailer);

// The gjfwriter program; returns its exit status.
int GjfWriterMain(int argc, char* argv[]);

}  // namespace melliflux

#endif
