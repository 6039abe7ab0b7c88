#pragma once
// What the person's Ctrl+C means at each point of a collection run. While the package is
// written or closed, the first asks the run to stop and the second gives the package up,
// unless its closing has begun, which then goes on to the end. Once the package is
// closed there is nothing left to stop: at the final pause a Ctrl+C ends the program
// quietly with the status the run already has.

#include <functional>
#include <mutex>

class interrupts {
 public:
  struct actions {
    std::function<void()> stop;     // tells the person and closes the run's stopAll
    std::function<bool()> abandon;  // gives the package up; false when its close came first
    std::function<void(int)> exit;  // ends the process with this status
  };
  explicit interrupts(actions a) : a_(std::move(a)) {}

  // One Ctrl+C or Ctrl+Break, from the interrupt task.
  void press();
  // The package is finished, or failed to be: from now on a Ctrl+C stops nothing.
  void closed();
  // The run has its status and waits at the final pause, or is about to end.
  void ending(int status);

 private:
  enum class phase { writing, closed, ending };
  std::mutex mu;
  actions a_;
  phase phase_ = phase::writing;
  int presses_ = 0;
  int status_ = 0;
};
