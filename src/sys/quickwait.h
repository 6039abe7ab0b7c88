#pragma once
// A lock and a condition for hand-offs between threads that happen thousands of times a
// second, such as a waiting reader's with its reading thread. On Windows they are the
// system's own slim lock and condition variable: MinGW's standard ones are built on
// semaphores, so that every wait and every wake-up was a call to Wine's server and one
// hand-off took half a millisecond there, against tens of microseconds for these.

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef _WIN32

class quickMutex {
 public:
  quickMutex() = default;
  quickMutex(const quickMutex&) = delete;
  quickMutex& operator=(const quickMutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  friend class quickCondition;
  void* state = nullptr;  // the system's lock, which is one pointer, zero when unlocked
};

class quickCondition {
 public:
  quickCondition() = default;
  quickCondition(const quickCondition&) = delete;
  quickCondition& operator=(const quickCondition&) = delete;
  void notify_one();
  void notify_all();
  // May also return without a wake-up, as every condition variable may.
  void wait(std::unique_lock<quickMutex>& lock);
  template <class predicate>
  void wait(std::unique_lock<quickMutex>& lock, predicate ready) {
    while (!ready()) wait(lock);
  }
  // Returns when woken, at `until` or soon after it, or without a cause.
  void wait_until(std::unique_lock<quickMutex>& lock, std::chrono::steady_clock::time_point until);

 private:
  void* state = nullptr;  // the system's condition variable, one pointer, zero at first
};

#else

using quickMutex = std::mutex;
using quickCondition = std::condition_variable;

#endif
