#include "app/interrupts.h"

// The actions run under the lock, so that the run cannot move on between the decision
// and its effect; none of them waits for the run.
void interrupts::press() {
  std::lock_guard lock(mu);
  switch (phase_) {
    case phase::writing:
      if (++presses_ == 1) {
        a_.stop();
      } else if (presses_ == 2 && a_.abandon()) {
        a_.exit(130);
      }
      return;
    case phase::closed:
      return;  // the summary with the password is being printed: let it be read
    case phase::ending:
      a_.exit(status_);
      return;
  }
}

void interrupts::closed() {
  std::lock_guard lock(mu);
  phase_ = phase::closed;
}

void interrupts::ending(int status) {
  std::lock_guard lock(mu);
  phase_ = phase::ending;
  status_ = status;
}
