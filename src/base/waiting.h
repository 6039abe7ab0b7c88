#pragma once
// Waits that a stop can end. Nothing registers a callback on a stop token, nor waits on one
// inside a condition variable: with MinGW's libstdc++ 12 such a registration can wait
// forever, when it ends, for a callback that runs on another thread, and a run would then
// hang. Instead the stop is looked at in short slices, at the cost of noticing it up to one
// slice late.

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <stop_token>
#include <vector>

// How long a wait goes on without looking at its stop.
inline constexpr std::chrono::milliseconds stopLook{50};

// Any of a few stop signals, such as a step's own and the whole run's. Empty: never stops.
class anyStop {
 public:
  anyStop() = default;
  anyStop(std::stop_token t) : tokens{std::move(t)} {}
  anyStop(std::initializer_list<std::stop_token> ts) : tokens(ts) {}

  bool requested() const {
    for (const std::stop_token& t : tokens)
      if (t.stop_requested()) return true;
    return false;
  }

 private:
  std::vector<std::stop_token> tokens;
};

enum class waited { ready, stopped, timedOut };

// Waits on cv until ready() holds, the stop is requested or `until` has passed. ready() is
// asked first and under the lock, so what is ready wins over a stop that came meanwhile.
// Any condition with its own lock serves: the standard one, or a quick one (sys/quickwait.h).
template <class condition, class lockable, class predicate>
waited waitUntil(condition& cv, std::unique_lock<lockable>& lock, std::chrono::steady_clock::time_point until,
                 const anyStop& stop, predicate ready) {
  for (;;) {
    if (ready()) return waited::ready;
    if (stop.requested()) return waited::stopped;
    auto now = std::chrono::steady_clock::now();
    if (now >= until) return waited::timedOut;
    cv.wait_until(lock, until - now > stopLook ? now + stopLook : until);
  }
}

// The point `limit` from now, or the clock's end when that is further than it can hold.
inline std::chrono::steady_clock::time_point deadlineAfter(std::chrono::nanoseconds limit) {
  auto now = std::chrono::steady_clock::now();
  if (limit > std::chrono::steady_clock::time_point::max() - now)
    return std::chrono::steady_clock::time_point::max();
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
}
