#include "base/patient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/waiting.h"

namespace {

// The task reads into two buffers of this size in turn, so the chunk being handed out is
// never overwritten by the next read.
constexpr size_t bufferSize = 128 * 1024;

std::atomic<size_t> runningTasks{0};

struct chunk {
  std::span<const std::byte> b;
  std::optional<error> err;
};

}  // namespace

struct patientShared {
  std::shared_ptr<source> r;
  std::array<std::vector<std::byte>, 2> buffers;

  std::mutex mu;
  std::condition_variable changed;
  bool asked = false;        // the ask queue holds a request
  bool closed = false;       // the owner has closed ask
  bool reading = false;      // the task is inside a read of r
  std::optional<chunk> out;  // the out queue: a chunk delivered and not yet taken
};

namespace {

// An exception escaping the reading task would end the whole process, and nobody could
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

void readingTask(std::shared_ptr<patientShared> s) {
  size_t turn = 0;
  for (;;) {
    {
      std::unique_lock lock(s->mu);
      s->changed.wait(lock, [&] { return s->asked || s->closed; });
      if (s->closed) break;
      s->asked = false;
      s->reading = true;
    }
    std::span<std::byte> buffer = s->buffers[turn];
    readResult got = readOnce(*s->r, buffer);
    {
      std::unique_lock lock(s->mu);
      s->reading = false;
      s->changed.wait(lock, [&] { return !s->out || s->closed; });
      if (s->closed) break;
      s->out = chunk{buffer.first(got.n), got.err};
    }
    s->changed.notify_all();
    if (got.err) break;
    turn = 1 - turn;
  }
  s.reset();
  --runningTasks;
}

}  // namespace

patient::patient(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop)
    : shared(std::make_shared<patientShared>()), wait(wait), stop(std::move(stop)) {
  if (!r) {
    err = fail("nothing to read").error();
    return;
  }
  shared->r = std::move(r);
  for (std::vector<std::byte>& buffer : shared->buffers) buffer.resize(bufferSize);
  ++runningTasks;
  try {
    std::thread(readingTask, shared).detach();
  } catch (const std::system_error& e) {
    --runningTasks;
    err = fail(strf("could not start the reading task: %s", e.what())).error();
  }
}

patient::~patient() {
  // When the task is not inside a read it will never touch the source again, so the source
  // is closed here and now; a task stuck in a read keeps it until that read returns.
  std::shared_ptr<source> idle;
  {
    std::lock_guard lock(shared->mu);
    shared->closed = true;
    if (!shared->reading) idle = std::move(shared->r);
  }
  shared->changed.notify_all();
}

readResult patient::Read(std::span<std::byte> buf) {
  // One deadline for the whole call: a source that keeps answering with nothing must not
  // keep the caller beyond its waiting time either.
  auto deadline = deadlineAfter(wait);
  while (cur.empty()) {
    if (err) return {0, err};
    std::unique_lock lock(shared->mu);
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

size_t readingTasks() { return runningTasks.load(); }
