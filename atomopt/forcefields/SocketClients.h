#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDS_SOCKETCLIENTS_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDS_SOCKETCLIENTS_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace melliflux {

// The listening socket of the Socket force field and the i-PI clients that
// have connected to it. Clients are accepted whenever one is looked for, so
// they may come at any time of the run, and again after one was dropped.
// A Unix socket file is made for the user alone (mode 0600) and only where
// nothing stands yet: a file or link planted at that path is refused, not
// followed or removed. The error exit (a signal included) sends EXIT to
// every client and removes the socket file; so does the destructor.
class SocketClients {
 public:
  // The most clients connected at once; more are turned away.
  static constexpr int kMaxClients = 256;

  // unixPath non-empty: a Unix socket at that path; otherwise TCP at host
  // and port. Ends the run when the address cannot be taken.
  SocketClients(const std::string& unixPath, const std::string& host, int port);
  ~SocketClients();
  SocketClients(const SocketClients&) = delete;
  SocketClients& operator=(const SocketClients&) = delete;

  // A client for the calling thread, held until Release: the one it had
  // last when that is free (a client then keeps its wavefunction for the
  // structure it relaxes), else any free one. Waits for one at most
  // seconds; -1 when none came.
  int Claim(double seconds);
  // Gives a client back, or drops it (EXIT sent, closed) when it failed.
  void Release(int client, bool failed);
  int Descriptor(int client) const { return slots_[client].fd; }

  // Clients connected now, free or busy.
  int Connected();
  // Waits until count clients are connected, at most seconds; the number
  // connected then.
  int WaitForClients(int count, double seconds);

  const std::string& Address() const { return address_; }

 private:
  struct Slot {
    int fd = -1;
    bool busy = false;
  };

  // Takes every pending connection; the mutex is held.
  void AcceptPending();
  void Close(int client);

  std::string address_;
  int listener_ = -1;
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Slot> slots_;
};

}  // namespace melliflux

#endif
