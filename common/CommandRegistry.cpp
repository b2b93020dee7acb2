#include "CommandRegistry.h"

#include <atomic>

#include "CommandGuard.h"
#include "ProcessGroups.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

static_assert(CommandGuard::kGroups >= CommandRegistry::kSlots,
              "the guard follows every registered group");

// 0 marks a free slot, kStarting one whose command is being started,
// anything else the leader's process id.
constexpr pid_t kStarting = -1;
std::atomic<pid_t> slots[CommandRegistry::kSlots];

}  // namespace

int CommandRegistry::Claim() {
  for (int i = 0; i < kSlots; ++i) {
    pid_t expected = 0;
    if (slots[i].compare_exchange_strong(expected, kStarting)) {
      // Either the error exit sees this slot, or this thread sees the error
      // exit under way: never may a command start unseen.
      if (RunStatus::Ending()) {
        slots[i].store(0);
        RunStatus::WaitIfEnding();
      }
      CommandGuard::Start();
      return i;
    }
  }
  RunStatus::ErrorTermination("Too many external commands at once (more than %d).", kSlots);
}

void CommandRegistry::Record(int slot, pid_t pid) {
  // The command has told the guard itself, before it ran.
  slots[slot].store(pid);
}

void CommandRegistry::Release(int slot) {
  // The error exit under way may be signalling this group: its id must stay
  // valid, so the slot stays and the leader unreaped.
  RunStatus::WaitIfEnding();
  const pid_t pid = slots[slot].exchange(0);
  if (pid > 0) CommandGuard::Ended(pid);
}

void CommandRegistry::EndAll() {
  pid_t groups[kSlots];
  int count = 0;
  for (int i = 0; i < kSlots; ++i) {
    pid_t pid = slots[i].load();
    // A command being started gets its process id in a moment (its thread
    // blocks the signals that could stop it on the way).
    for (int wait = 0; pid == kStarting && wait < 2000; ++wait) {
      ProcessGroups::Nap(1);
      pid = slots[i].load();
    }
    if (pid > 0) groups[count++] = pid;
  }
  ProcessGroups::End(groups, count);
}

}  // namespace melliflux
