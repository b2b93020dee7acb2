#ifndef MELLIFLUX_ISOMERSCAN_CALCULATIONQUEUE_H
#define MELLIFLUX_ISOMERSCAN_CALCULATIONQUEUE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CalculationEngine.h"
#include "Cluster.h"

namespace melliflux {

// The calculations of an isomer scan in flight: up to `threads` of them at
// once, each on a worker thread of its own that runs the user's commands
// through the engine and waits for them. Calculations are handed in by the
// scan in calculation order and come back as they finish, in any order; the
// scan puts them back in order. The commands of every worker end with the
// run like any others (the error exit ends them all).
class CalculationQueue {
 public:
  struct Finished {
    int index = 0;
    Cluster cluster;  // relaxed, or as it was when the calculation failed
    std::string status;
    std::uint32_t seconds = 0;
  };

  // basename(i): the exchange-file base name of calculation i.
  CalculationQueue(const CalculationEngine& engine, const std::vector<std::string>& commands,
                   std::function<std::string(int)> basename, int threads);
  ~CalculationQueue();
  CalculationQueue(const CalculationQueue&) = delete;
  CalculationQueue& operator=(const CalculationQueue&) = delete;

  int Threads() const { return threads_; }
  // True while fewer calculations are in flight than there are threads.
  bool HasRoom() const;
  bool Empty() const;
  // Starts calculation index on cluster.
  void Submit(int index, const Cluster& cluster);
  // Waits for a calculation in flight to finish and hands it back.
  Finished Next();

 private:
  void Work();

  const CalculationEngine& engine_;
  const std::vector<std::string>& commands_;
  std::function<std::string(int)> basename_;
  int threads_;
  mutable std::mutex lock_;
  std::condition_variable submitted_, finished_;
  std::deque<Finished> waiting_;  // handed in, not yet started
  std::deque<Finished> done_;     // finished, not yet handed back
  int inFlight_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace melliflux

#endif
