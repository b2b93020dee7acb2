#ifndef MELLIFLUX_COMMON_IPIPROTOCOL_H
#define MELLIFLUX_COMMON_IPIPROTOCOL_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace melliflux {

// The driver's side of the i-PI socket protocol: 12-byte space-padded
// message words, native byte order (the protocol's; driver and client share
// a machine or an architecture), positions and cell in Bohr, energy in
// Hartree, forces in Hartree/Bohr.
//
// One evaluation is the conversation
//   -> STATUS        <- READY (or NEEDINIT: -> INIT 0 "", -> STATUS <- READY)
//   -> POSDATA cell[9] inverse[9] int32 N positions[3N]
//   -> STATUS        <- HAVEDATA
//   -> GETFORCE      <- FORCEREADY energy int32 N forces[3N] virial[9]
//                       int32 L extra[L]
// Every reply is checked: a word out of turn, a wrong atom count, a value
// that is not finite or an extra string beyond kIpiMaxExtra bytes is a
// failed evaluation with its reason, never a crash or a wait for bytes that
// are not due.
namespace ipi {

inline constexpr std::size_t kWordLength = 12;
// The longest extra string of FORCEREADY taken (and skipped).
inline constexpr int kMaxExtra = 1 << 20;

// Reads exactly n bytes into buffer; false when the bytes do not come
// (end of stream, error, time limit).
using ReadFn = std::function<bool(void* buffer, std::size_t n)>;
// Writes n bytes whole; false when they cannot be sent.
using WriteFn = std::function<bool(const void* buffer, std::size_t n)>;

// The 12-byte message word: word padded with spaces.
std::string Word(const char* word);
// The next message word with its padding removed; false when it does not come.
bool ReadWord(const ReadFn& read, std::string& word);

// The body of POSDATA for a cubic cell of edge cellBohr (the clusters are
// not periodic, the cell only has to be valid) and positions in Bohr.
std::string PositionMessage(double cellBohr, const std::vector<double>& positionsBohr);

// One evaluation as above. On success energy (Hartree) and forces
// (Hartree/Bohr, 3N) are set and the call returns true; otherwise problem
// says what went wrong and the client is no longer usable.
bool Evaluate(const ReadFn& read, const WriteFn& write, double cellBohr,
              const std::vector<double>& positionsBohr, double& energy,
              std::vector<double>& forces, std::string& problem);

// Sends EXIT; false when it cannot.
bool SendExit(const WriteFn& write);

}  // namespace ipi
}  // namespace melliflux

#endif
