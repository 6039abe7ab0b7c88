#include "sys/patient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/waiting.h"
#include "sys/quickwait.h"

namespace {

// A reading thread reads into two buffers of this size in turn, so the chunk being handed
// out is never overwritten by the next read.
constexpr size_t bufferSize = 128 * 1024;

// Idle threads are kept because starting a thread costs far more than reading a small file
// (most of all under Wine), and a walk reads hundreds of thousands of them; a few cover the
// readers that are open at once, about one per running step.
constexpr size_t idleAtMost = readingThreadsKept;

std::atomic<size_t> servingTasks{0};
std::atomic<size_t> livingThreads{0};
std::atomic<size_t> startedThreads{0};

struct chunk {
  std::span<const std::byte> b;
  std::optional<error> err;
};

// The one lock of every waiting reader and of the idle threads. It is held only to change a
// few flags, never during a read, so the readers of all steps share it without a queue.
quickMutex& lockOfAll() {
  // Never destroyed: idle threads wait on it until the process ends.
  static quickMutex* mu = new quickMutex;
  return *mu;
}

}  // namespace

struct patientShared {
  std::shared_ptr<source> r;
  quickCondition changed;
  bool asked = false;        // the ask queue holds a request
  bool closed = false;       // the owner has closed ask
  bool reading = false;      // the thread is inside a read of r
  bool handedBack = false;   // the owner put the thread back among the idle ones
  std::optional<chunk> out;  // the out queue: a chunk delivered and not yet taken
};

// A thread that reads for one waiting reader at a time, with its own two buffers.
struct readingThread {
  std::array<std::vector<std::byte>, 2> buffers;
  std::shared_ptr<patientShared> next;  // the reader it serves next
  quickCondition given;
};

namespace {

std::vector<readingThread*>& idleThreads() {
  static auto* idle = new std::vector<readingThread*>;
  return *idle;
}

// An exception escaping the reading thread would end the whole process, and nobody could
// catch it there: it becomes the read's error instead.
readResult readOnce(source& r, std::span<std::byte> buffer) {
  try {
    readResult got = r.read(buffer);
    got.n = std::min(got.n, buffer.size());
    return got;
  } catch (const std::exception& e) {
    return {0, fail(strf("the read broke off: %s", e.what())).error()};
  } catch (...) {
    return {0, fail("the read broke off").error()};
  }
}

// Reads for one reader until its owner closes ask. Called and returns with lock held.
void serve(std::unique_lock<quickMutex>& lock, patientShared& s, readingThread& t) {
  size_t turn = 0;
  for (;;) {
    s.changed.wait(lock, [&] { return s.asked || s.closed; });
    if (s.closed) return;
    s.asked = false;
    s.reading = true;
    // The owner leaves r alone while a read is under way.
    source& r = *s.r;
    std::span<std::byte> buffer = t.buffers[turn];
    lock.unlock();
    readResult got = readOnce(r, buffer);
    lock.lock();
    s.reading = false;
    s.changed.wait(lock, [&] { return !s.out || s.closed; });
    if (s.closed) return;
    s.out = chunk{buffer.first(got.n), got.err};
    s.changed.notify_all();
    if (got.err) {
      // The last chunk lies in this thread's buffer until the owner is done with it.
      s.changed.wait(lock, [&] { return s.closed; });
      return;
    }
    turn = 1 - turn;
  }
}

void threadLoop(std::unique_ptr<readingThread> t) {
  std::unique_lock lock(lockOfAll());
  for (;;) {
    std::shared_ptr<patientShared> s = std::move(t->next);
    serve(lock, *s, *t);
    bool handedBack = s->handedBack;
    // The source, when this thread held it last, is closed outside the lock.
    lock.unlock();
    s.reset();
    --servingTasks;
    lock.lock();
    if (!handedBack) {
      // Its owner gave up on a read that has only now returned, or found enough threads idle.
      if (idleThreads().size() >= idleAtMost) break;
      idleThreads().push_back(t.get());
    }
    t->given.wait(lock, [&] { return t->next != nullptr; });
  }
  --livingThreads;
}

}  // namespace

patient::patient(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop)
    : shared(std::make_shared<patientShared>()), wait(wait), stop(std::move(stop)) {
  if (!r) {
    err = fail("nothing to read").error();
    return;
  }
  shared->r = std::move(r);
  ++servingTasks;
  {
    std::lock_guard lock(lockOfAll());
    if (!idleThreads().empty()) {
      thread = idleThreads().back();
      idleThreads().pop_back();
      // A reader given to the thread before and gone before the thread came to it: its task
      // ends unserved.
      if (thread->next) --servingTasks;
      thread->next = shared;
      thread->given.notify_one();
      return;
    }
  }
  // No idle thread: every one is serving a reader or stuck in a read given up on.
  auto fresh = std::make_unique<readingThread>();
  for (std::vector<std::byte>& buffer : fresh->buffers) buffer.resize(bufferSize);
  fresh->next = shared;
  readingThread* started = fresh.get();
  ++livingThreads;
  try {
    std::thread(threadLoop, std::move(fresh)).detach();
    ++startedThreads;
    thread = started;
  } catch (const std::system_error& e) {
    --livingThreads;
    --servingTasks;
    err = fail(strf("could not start the reading task: %s", e.what())).error();
  }
}

patient::~patient() {
  // When the thread is not inside a read it will never touch the source again, so the
  // source is closed here and now and the thread goes back to wait for the next reader; a
  // thread stuck in a read keeps both until that read returns, and the next reader gets
  // another thread meanwhile.
  std::shared_ptr<source> idle;
  {
    std::lock_guard lock(lockOfAll());
    shared->closed = true;
    if (!shared->reading) {
      idle = std::move(shared->r);
      if (thread && idleThreads().size() < idleAtMost) {
        idleThreads().push_back(thread);
        shared->handedBack = true;
      }
    }
    shared->changed.notify_all();
  }
}

readResult patient::Read(std::span<std::byte> buf) {
  // One deadline for the whole call: a source that keeps answering with nothing must not
  // keep the caller beyond its waiting time either.
  auto deadline = deadlineAfter(wait);
  while (cur.empty()) {
    if (err) return {0, err};
    std::unique_lock lock(lockOfAll());
    if (!shared->asked) {
      shared->asked = true;
      shared->changed.notify_all();
    }
    waited got = waitUntil(shared->changed, lock, deadline, stop, [&] { return shared->out.has_value(); });
    if (got == waited::ready) {
      cur = shared->out->b;
      err = shared->out->err;
      shared->out.reset();
      shared->changed.notify_all();
    } else if (got == waited::stopped) {
      err = fail("stopped").error();
    } else {
      err = fail("no data for " + durationText(wait)).error();
    }
  }
  size_t n = std::min(buf.size(), cur.size());
  if (n > 0) std::memcpy(buf.data(), cur.data(), n);
  cur = cur.subspan(n);
  return {n, {}};
}

std::unique_ptr<patient> newPatient(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop) {
  return std::make_unique<patient>(std::move(r), wait, std::move(stop));
}

size_t readingTasks() { return servingTasks.load(); }

size_t readingThreads() { return livingThreads.load(); }

size_t readingThreadsStarted() { return startedThreads.load(); }
