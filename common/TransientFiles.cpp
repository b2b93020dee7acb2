#include "TransientFiles.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "RunStatus.h"

namespace melliflux {

namespace {

// A slot goes free -> writing -> busy when a name is added; busy -> checking
// while Forget compares it, and back or to free; busy -> cleaning when the
// error exit takes it. Whoever moves a slot out of busy owns its name, so no
// one reads a name while it is being written.
enum SlotState : int { kFree, kWriting, kBusy, kChecking, kCleaning };

struct Slot {
  std::atomic<int> state{kFree};
  bool directory = false;
  char path[TransientFiles::kMaxPath];
};

Slot slots[TransientFiles::kSlots];
std::once_flag actionRegistered;

void Register(const std::string& path, bool directory) {
  if (path.empty() || path.size() >= static_cast<std::size_t>(TransientFiles::kMaxPath)) return;
  std::call_once(actionRegistered, [] { RunStatus::AddExitAction(&TransientFiles::RemoveAll); });
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.directory = directory;
    slot.state.store(kBusy);
    return;
  }
}

// Removes the slots' files (directories false) or directories (true).
void RemoveKind(bool directories) {
  for (Slot& slot : slots) {
    int state = slot.state.load();
    // A comparison in progress takes a moment; one that the signal
    // interrupted in this very thread never ends, so the wait is bounded.
    for (int spin = 0; state == kChecking && spin < 1000000; ++spin) state = slot.state.load();
    if (state != kBusy || slot.directory != directories) continue;
    if (!slot.state.compare_exchange_strong(state, kCleaning)) continue;
    if (directories) {
      ::rmdir(slot.path);
    } else {
      ::unlink(slot.path);
    }
  }
}

}  // namespace

void TransientFiles::Add(const std::string& path) { Register(path, false); }

void TransientFiles::AddEmptyDirectory(const std::string& path) { Register(path, true); }

void TransientFiles::Forget(const std::string& path) {
  for (Slot& slot : slots) {
    int expected = kBusy;
    if (!slot.state.compare_exchange_strong(expected, kChecking)) continue;
    const bool same = std::strcmp(slot.path, path.c_str()) == 0;
    slot.state.store(same ? kFree : kBusy);
    if (same) return;
  }
}

void TransientFiles::RemoveAll() {
  RemoveKind(false);
  RemoveKind(true);
}

}  // namespace melliflux
