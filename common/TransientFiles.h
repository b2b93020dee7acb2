#ifndef MELLIFLUX_COMMON_TRANSIENTFILES_H
#define MELLIFLUX_COMMON_TRANSIENTFILES_H

#include <string>

namespace melliflux {

// What a run makes for its own use and must not leave behind when it ends
// on an error or a signal: a structure being written under its ".part"
// name, the exchange files of a calculation in flight, a "-LM" directory
// that is still empty. The error exit (an exit action of RunStatus) removes
// everything registered here; a file that stays by design (the one an
// error message names, for inspection) is forgotten first. The registry has
// fixed room (kSlots names of up to kMaxPath bytes): a name beyond it is
// simply not registered, and a run that ends normally removes its files
// itself.
class TransientFiles {
 public:
  static constexpr int kSlots = 256;
  static constexpr int kMaxPath = 1024;

  // A file the error exit removes (unlink: a link, never what it points to).
  static void Add(const std::string& path);
  // A directory the error exit removes when it is empty (rmdir), after the
  // files.
  static void AddEmptyDirectory(const std::string& path);
  // The name is no longer this registry's business: the file is gone or
  // renamed, or it stays on purpose.
  static void Forget(const std::string& path);
  // Removes every registered file, then every registered directory that is
  // empty; async-signal-safe (the exit action).
  static void RemoveAll();
};

}  // namespace melliflux

#endif
