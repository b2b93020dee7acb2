/*
 * Carries out one force evaluation with a client over two caller-supplied byte functions, so
 * nothing here depends on the kind of connection. Evaluate brings the client to READY, sends the
 * positions, waits for HAVEDATA and then asks for the forces, which ReadForceReady takes apart
 * field by field. The steps share nothing but the position in the byte stream, so each reply must
 * be consumed whole before the next word is read. The first failure stops the exchange and leaves
 * its reason in problem.
 */
#include "IpiProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace melliflux {
namespace ipi {

namespace {

bool SendWord(const WriteFn& write, const char* word) {
  const std::string w = Word(word);
  return write(w.data(), w.size());
}

// The reply word, which must be expected.
bool Expect(const ReadFn& read, const char* expected, std::string& problem) {
  std::string word;
  if (!ReadWord(read, word)) {
    problem = std::string("no reply where ") + expected + " was due";
    return false;
  }
  if (word != expected) {
    problem = "the reply \"" + word + "\" where " + expected + " was due";
    return false;
  }
  return true;
}

bool ReadInt(const ReadFn& read, std::int32_t& value) { return read(&value, sizeof value); }

// n counts doubles, not bytes.
bool ReadDoubles(const ReadFn& read, double* values, std::size_t n) {
  return read(values, n * sizeof(double));
}

bool AllFinite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// energy and forces are filled as the bytes arrive, before the last checks, so after a false
// return they may hold partial or non-finite values.
bool ReadForceReady(const ReadFn& read, std::size_t atoms, double& energy,
                    std::vector<double>& forces, std::string& problem) {
  std::int32_t count = 0;
  if (!ReadDoubles(read, &energy, 1) || !ReadInt(read, count)) {
    problem = "FORCEREADY ended early";
    return false;
  }
  // Checked before the forces are read, because a different count would shift every field after
  // it. The buffer is sized from atoms, never from the client's number.
  if (count < 0 || static_cast<std::size_t>(count) != atoms) {
    problem = "FORCEREADY for " + std::to_string(count) + " atoms, not " + std::to_string(atoms);
    return false;
  }
  forces.resize(3 * atoms);
  // Read to move the stream on; its values are neither used nor checked.
  double virial[9];
  std::int32_t extra = 0;
  if (!ReadDoubles(read, forces.data(), forces.size()) || !ReadDoubles(read, virial, 9) ||
      !ReadInt(read, extra)) {
    problem = "FORCEREADY ended early";
    return false;
  }
  if (extra < 0 || extra > kMaxExtra) {
    problem = "FORCEREADY with an extra string of " + std::to_string(extra) + " bytes";
    return false;
  }
  // The extra string is dropped piece by piece, so its length costs no memory: 10000 bytes go as
  // 4096, 4096 and 1808. Left unread, they would be taken for the next reply word.
  char chunk[4096];
  for (std::int32_t left = extra; left > 0;) {
    const std::size_t n = std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(left));
    if (!read(chunk, n)) {
      problem = "FORCEREADY ended early";
      return false;
    }
    left -= static_cast<std::int32_t>(n);
  }
  if (!std::isfinite(energy) || !AllFinite(forces.data(), forces.size())) {
    problem = "FORCEREADY with values that are not finite";
    return false;
  }
  return true;
}

}  // namespace

std::string Word(const char* word) {
  std::string w(word);
  // Pads "STATUS" with six spaces; a word longer than 12 characters would be cut.
  w.resize(kWordLength, ' ');
  return w;
}

bool ReadWord(const ReadFn& read, std::string& word) {
  char buffer[kWordLength];
  if (!read(buffer, kWordLength)) return false;
  // Strips padding from the end alone, spaces and zero bytes alike; a word of nothing but padding
  // becomes empty.
  std::size_t end = kWordLength;
  while (end > 0 && (buffer[end - 1] == ' ' || buffer[end - 1] == '\0')) --end;
  word.assign(buffer, end);
  // Only printable words are quoted back in a message.
  for (char& c : word) {
    // Bytes above 0x7f are caught whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7e).
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return true;
}

std::string PositionMessage(double cellBohr, const std::vector<double>& positionsBohr) {
  // cellBohr must not be zero, as the inverse divides by it. The message takes 160 + 24N bytes,
  // 208 for two atoms.
  double cell[9] = {cellBohr, 0, 0, 0, cellBohr, 0, 0, 0, cellBohr};
  double inverse[9] = {1 / cellBohr, 0, 0, 0, 1 / cellBohr, 0, 0, 0, 1 / cellBohr};
  const std::int32_t atoms = static_cast<std::int32_t>(positionsBohr.size() / 3);
  std::string m = Word("POSDATA");
  m.append(reinterpret_cast<const char*>(cell), sizeof cell);
  m.append(reinterpret_cast<const char*>(inverse), sizeof inverse);
  m.append(reinterpret_cast<const char*>(&atoms), sizeof atoms);
  m.append(reinterpret_cast<const char*>(positionsBohr.data()),
           positionsBohr.size() * sizeof(double));
  return m;
}

bool Evaluate(const ReadFn& read, const WriteFn& write, double cellBohr,
              const std::vector<double>& positionsBohr, double& energy,
              std::vector<double>& forces, std::string& problem) {
  problem.clear();
  std::string word;
  if (!SendWord(write, "STATUS") || !ReadWord(read, word)) {
    problem = "no reply to STATUS";
    return false;
  }
  if (word == "NEEDINIT") {
    // Bead 0 and an empty string: the clients here need no setup text.
    const std::int32_t init[2] = {0, 0};
    if (!SendWord(write, "INIT") || !write(init, sizeof init) || !SendWord(write, "STATUS") ||
        !Expect(read, "READY", problem)) {
      // Expect gives its own reason; problem, cleared at the start, is still empty when a write
      // failed first.
      if (problem.empty()) problem = "no reply after INIT";
      return false;
    }
  } else if (word != "READY") {
    problem = "the reply \"" + word + "\" where READY was due";
    return false;
  }
  const std::string positions = PositionMessage(cellBohr, positionsBohr);
  if (!write(positions.data(), positions.size()) || !SendWord(write, "STATUS")) {
    problem = "the positions could not be sent";
    return false;
  }
  if (!Expect(read, "HAVEDATA", problem)) return false;
  if (!SendWord(write, "GETFORCE")) {
    problem = "GETFORCE could not be sent";
    return false;
  }
  if (!Expect(read, "FORCEREADY", problem)) return false;
  return ReadForceReady(read, positionsBohr.size() / 3, energy, forces, problem);
}

bool SendExit(const WriteFn& write) { return SendWord(write, "EXIT"); }

}  // namespace ipi
}  // namespace melliflux
