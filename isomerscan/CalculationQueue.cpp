/*
 * Moves calculations through two queues under one mutex. Submit appends a job to waiting_, a
 * worker in Work takes it, relaxes it with the lock released and appends it to done_, and Next
 * hands it back. A job counts in inFlight_ from Submit until Next returns it, so a finished job
 * nobody has collected still takes up room.
 */
#include "CalculationQueue.h"

#include <ctime>
#include <utility>

#include "RunStatus.h"

namespace melliflux {

CalculationQueue::CalculationQueue(const CalculationEngine& engine,
                                   const std::vector<std::string>& commands,
                                   std::function<std::string(int)> basename, int threads)
    : engine_(engine), commands_(commands), basename_(std::move(basename)),
      threads_(threads < 1 ? 1 : threads) {
  for (int t = 0; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
}

CalculationQueue::~CalculationQueue() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
  }
  submitted_.notify_all();
  for (std::thread& t : workers_) t.join();
}

bool CalculationQueue::HasRoom() const {
  std::lock_guard<std::mutex> guard(lock_);
  return inFlight_ < threads_;
}

bool CalculationQueue::Empty() const {
  std::lock_guard<std::mutex> guard(lock_);
  return inFlight_ == 0;
}

void CalculationQueue::Submit(int index, const Cluster& cluster) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Finished job;
    job.index = index;
    job.cluster = cluster;
    waiting_.push_back(std::move(job));
    ++inFlight_;
  }
  submitted_.notify_one();
}

CalculationQueue::Finished CalculationQueue::Next() {
  std::unique_lock<std::mutex> guard(lock_);
  // With nothing submitted this wait has no end, so a caller needs a job in flight first.
  finished_.wait(guard, [this] { return !done_.empty(); });
  Finished f = std::move(done_.front());
  done_.pop_front();
  --inFlight_;
  return f;
}

void CalculationQueue::Work() {
  for (;;) {
    Finished job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      submitted_.wait(guard, [this] { return closing_ || !waiting_.empty(); });
      // Closing alone does not stop a worker: jobs still waiting are run first, and the
      // destructor's join waits for them.
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    const std::time_t start = std::time(nullptr);
    engine_.LocalOptimization(job.cluster, job.status, basename_(job.index), commands_);
    RunStatus::GetRunningTime(std::time(nullptr), start, job.seconds);
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_.push_back(std::move(job));
    }
    finished_.notify_one();
  }
}

}  // namespace melliflux
