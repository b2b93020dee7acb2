/*
 * Keeps a listening socket and a fixed table of connected clients that threads borrow one at a
 * time. New connections are taken in whenever Claim or Connected runs, as no thread of its own
 * does the accepting. Claim marks a free client busy and Release frees or drops it, both under the
 * mutex that guards the table. The descriptors are mirrored in atomics and the socket file's
 * identity in globals, so the exit action can say EXIT and remove the file without taking that
 * mutex.
 */
#include "SocketClients.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "IpiProtocol.h"
#include "RunStatus.h"

namespace melliflux {

namespace {

// What the error exit needs, kept where an async-signal-safe action can
// read it: the clients' descriptors and the socket file with its identity.
std::atomic<int> gExitFds[SocketClients::kMaxClients];
char gSocketPath[sizeof(sockaddr_un::sun_path)];
std::atomic<bool> gHasSocketFile{false};
dev_t gSocketDevice = 0;
ino_t gSocketInode = 0;

// EXIT and eight blanks make the 12 bytes of a word; the closing null byte is not sent.
const char kExitWord[] = "EXIT        ";
static_assert(sizeof kExitWord - 1 == ipi::kWordLength, "EXIT is one message word");

// Sends EXIT without waiting: a client that does not read is not waited for.
void SendExitNow(int fd) {
  (void)send(fd, kExitWord, ipi::kWordLength, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Removes the socket file only while it is still the one this run made.
void RemoveSocketFile() {
  // The exchange lets just one caller go on, whether the destructor or the exit action comes
  // first.
  if (!gHasSocketFile.exchange(false)) return;
  struct stat st;
  if (lstat(gSocketPath, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == gSocketDevice &&
      st.st_ino == gSocketInode) {
    unlink(gSocketPath);
  }
}

// Takes no lock, since the run may end while a thread holds the mutex.
void ExitAction() {
  for (std::atomic<int>& fd : gExitFds) {
    const int f = fd.load();
    if (f >= 0) SendExitNow(f);
  }
  RemoveSocketFile();
}

int ListenUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The closing null byte needs room too: where sun_path has 108 bytes, the longest path is 107.
  if (path.size() >= sizeof address.sun_path) {
    RunStatus::ErrorTermination("The socket path [ %s ] is too long.", path.c_str());
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link counts as an existing file.
  if (lstat(path.c_str(), &st) == 0) {
    RunStatus::ErrorTermination(
        "The socket file [ %s ] exists already: another run may use it; remove it if none does.",
        path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) RunStatus::ErrorTermination("Fail to make the socket [ %s ].", path.c_str());
  // Only the user may connect: the protocol itself checks no one.
  const mode_t old = umask(0177);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  // The mask belongs to the whole process, so it is put back right after bind. With 0177 the
  // socket file gets mode 0600.
  umask(old);
  if (bound != 0) {
    close(fd);
    RunStatus::ErrorTermination("Fail to listen at the socket [ %s ]: %s.", path.c_str(),
                                std::strerror(bindError));
  }
  // The file exists only from bind on. Its identity is stored before listen, so a failure there
  // still leaves the exit action able to remove it. The flag is set last: whoever sees it true
  // finds the path and numbers filled in.
  if (lstat(path.c_str(), &st) == 0) {
    std::memcpy(gSocketPath, address.sun_path, sizeof gSocketPath);
    gSocketDevice = st.st_dev;
    gSocketInode = st.st_ino;
    gHasSocketFile = true;
  }
  if (listen(fd, 64) != 0) {
    close(fd);
    RunStatus::ErrorTermination("Fail to listen at the socket [ %s ].", path.c_str());
  }
  return fd;
}

int ListenTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const std::string where = host + ":" + service;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    RunStatus::ErrorTermination("Fail to find the address [ %s ].", where.c_str());
  }
  int fd = -1;
  int error = 0;
  // A host name can stand for several addresses; the first one that binds and listens is kept.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    // Lets a new run take the port while closed connections of an earlier one still linger in the
    // TIME_WAIT state.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 64) != 0) {
      // Saved before close, which may change errno.
      error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    RunStatus::ErrorTermination("Fail to listen at the address [ %s ]: %s.", where.c_str(),
                                std::strerror(error));
  }
  return fd;
}

// A slot number, used only as a preference: the client may have gone since, so Claim checks the
// slot again.
thread_local int tLastClient = -1;

}  // namespace

SocketClients::SocketClients(const std::string& unixPath, const std::string& host, int port)
    : slots_(kMaxClients) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Zero is a valid descriptor, so the entries must be -1 before the exit action can run.
    // Registration comes before listening, so that a failed start is covered as well.
    for (std::atomic<int>& fd : gExitFds) fd = -1;
    RunStatus::AddExitAction(&ExitAction);
  });
  if (!unixPath.empty()) {
    listener_ = ListenUnix(unixPath);
    address_ = unixPath;
  } else {
    listener_ = ListenTcp(host, port);
    address_ = host + ":" + std::to_string(port);
  }
}

// Closes busy clients too, so no evaluation may still be running.
SocketClients::~SocketClients() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < kMaxClients; ++i) {
    if (slots_[i].fd < 0) continue;
    SendExitNow(slots_[i].fd);
    Close(i);
  }
  close(listener_);
  RemoveSocketFile();
}

// The caller must hold mutex_. The listener is non-blocking, so accept4 fails at once when no
// connection is pending and the loop ends.
void SocketClients::AcceptPending() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int slot = -1;
    for (int i = 0; i < kMaxClients && slot < 0; ++i) {
      if (slots_[i].fd < 0) slot = i;
    }
    if (slot < 0) {
      // With the table full the newcomer is told to leave rather than left waiting for a request.
      SendExitNow(fd);
      close(fd);
      continue;
    }
    // Messages are small and answered one by one: no delay for coalescing.
    const int on = 1;
    // On a Unix socket this option does not apply; the call fails and its result is not used.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    slots_[slot].fd = fd;
    slots_[slot].busy = false;
    gExitFds[slot] = fd;
  }
}

void SocketClients::Close(int client) {
  // Cleared before close: the system may give the number to another file at once, and the exit
  // action would then write EXIT into it. The caller must hold mutex_.
  gExitFds[client] = -1;
  close(slots_[client].fd);
  slots_[client].fd = -1;
  slots_[client].busy = false;
}

int SocketClients::Claim(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    AcceptPending();
    int chosen = -1;
    if (tLastClient >= 0 && slots_[tLastClient].fd >= 0 && !slots_[tLastClient].busy) {
      chosen = tLastClient;
    }
    for (int i = 0; i < kMaxClients && chosen < 0; ++i) {
      if (slots_[i].fd >= 0 && !slots_[i].busy) chosen = i;
    }
    // A free client has nothing to say: one that hung up or talks out of
    // turn is dropped before it costs a structure.
    if (chosen >= 0) {
      pollfd p{slots_[chosen].fd, POLLIN, 0};
      // A hang-up is reported even though only POLLIN is asked for. After the drop the search
      // starts again, with this slot now empty.
      if (poll(&p, 1, 0) != 0) {
        Close(chosen);
        continue;
      }
    }
    if (chosen >= 0) {
      // Set while the mutex is held, so two threads cannot get the same client.
      slots_[chosen].busy = true;
      tLastClient = chosen;
      return chosen;
    }
    const auto now = Clock::now();
    // Checked after the search, so even a waiting time of 0 gets one look. The wait below gives up
    // the mutex, which lets Release in.
    if (now >= deadline) return -1;
    // New connections wake nobody: look again after a short while.
    released_.wait_for(lock, std::min<Clock::duration>(deadline - now,
                                                       std::chrono::milliseconds(20)));
  }
}

// Must follow each successful Claim. The notification comes after the inner block has unlocked the
// mutex, so woken threads need not wait for this one.
void SocketClients::Release(int client, bool failed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed) {
      SendExitNow(slots_[client].fd);
      Close(client);
    } else {
      slots_[client].busy = false;
    }
  }
  released_.notify_all();
}

int SocketClients::Connected() {
  std::lock_guard<std::mutex> lock(mutex_);
  AcceptPending();
  int n = 0;
  // Busy clients count too, and so does one that has hung up, until Claim finds it out.
  for (const Slot& s : slots_) n += s.fd >= 0 ? 1 : 0;
  return n;
}

int SocketClients::WaitForClients(int count, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  int n = Connected();
  // Sleeps without the mutex. The result may exceed count, because Connected takes in all pending
  // connections, or fall short of it at the deadline; the caller has to compare.
  while (n < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = Connected();
  }
  return n;
}

}  // namespace melliflux
