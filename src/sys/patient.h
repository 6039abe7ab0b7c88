#pragma once
// The waiting reader: every read of a file on the examined machine goes through one, so that
// a dying disk, a silent network path or a file held by a driver holds up no more than the
// reader's own background task, never the step, the scheduler or the package.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "base/error.h"
#include "base/source.h"
#include "base/waiting.h"

struct patientShared;
struct readingThread;

// Reads another source through its own reading task. A read that brings no data within
// `wait` fails with "no data for <wait>", a read that is waiting when `stop` is requested
// fails with "stopped"; the source's own error (end of data included) follows the bytes
// that came with it. Every error is sticky. Read from one task at a time. Destroying the
// reader ends its reading task without waiting for it: a task stuck in a read ends when
// that read returns. The task runs on a thread that served earlier readers and serves later
// ones; a thread stuck in a read that was given up on serves nobody else until that read
// returns, and the next reader gets another thread.
class patient final : public source {
 public:
  patient(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop = {});
  ~patient() override;
  patient(const patient&) = delete;
  patient& operator=(const patient&) = delete;

  // At most buf.size() bytes of what the source delivered, or the error.
  readResult Read(std::span<std::byte> buf);
  // The same, so that a waiting reader can be handed on and wrapped like any source.
  readResult read(std::span<std::byte> buf) override { return Read(buf); }

 private:
  // The source, the two buffers and the queues: shared with the reading task, which must
  // be able to outlive this reader.
  std::shared_ptr<patientShared> shared;
  readingThread* thread = nullptr;  // lent to this reader until it is destroyed
  std::chrono::nanoseconds wait;
  anyStop stop;
  std::span<const std::byte> cur;  // the part of the last chunk not yet handed out
  std::optional<error> err;
};

// Starts a waiting reader on r.
std::unique_ptr<patient> newPatient(std::shared_ptr<source> r, std::chrono::nanoseconds wait,
                                    anyStop stop = {});

// Reading tasks that have started and not yet ended, in the whole process: a task lasts from
// its reader's start until its thread has let go of the reader, after the owner is gone and
// after the read under way, if any, has returned.
size_t readingTasks();
// Reading threads alive in the process, serving a reader, stuck in a read or idle.
size_t readingThreads();
// Reading threads started since the process began.
size_t readingThreadsStarted();
// Idle reading threads kept for later readers; more end.
inline constexpr size_t readingThreadsKept = 4;
