#include <algorithm>

#include "sys/quickwait.h"
#include "sys/windows.h"

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK srw(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }
PCONDITION_VARIABLE cv(void*& state) { return reinterpret_cast<PCONDITION_VARIABLE>(&state); }

}  // namespace

void quickMutex::lock() { AcquireSRWLockExclusive(srw(state)); }
void quickMutex::unlock() { ReleaseSRWLockExclusive(srw(state)); }
bool quickMutex::try_lock() { return TryAcquireSRWLockExclusive(srw(state)) != 0; }

void quickCondition::notify_one() { WakeConditionVariable(cv(state)); }
void quickCondition::notify_all() { WakeAllConditionVariable(cv(state)); }

void quickCondition::wait(std::unique_lock<quickMutex>& lock) {
  SleepConditionVariableSRW(cv(state), srw(lock.mutex()->state), INFINITE, 0);
}

void quickCondition::wait_until(std::unique_lock<quickMutex>& lock,
                                std::chrono::steady_clock::time_point until) {
  auto left = until - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return;
  // Rounded up, so that the wait does not end just before `until`; INFINITE itself is not a time.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  DWORD timeout = static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
  SleepConditionVariableSRW(cv(state), srw(lock.mutex()->state), timeout, 0);
}
