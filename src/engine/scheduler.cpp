#include "engine/scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "engine/run.h"

using namespace std::chrono_literals;

namespace {

// Shared by the scheduler and the step's thread. The thread's share keeps the step, and
// through it the run, alive while a step that was left behind goes on running.
struct stepTask {
  stepTask(std::shared_ptr<run> r, std::string name) : s(std::move(r), std::move(name)) {}
  step s;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

// How often the scheduler looks at the run's stop while a step runs. It looks rather than
// being called back: with MinGW's libstdc++ 12 a std::stop_callback that is destroyed while
// another thread runs it can wait forever, and Ctrl+C would then hang the run.
constexpr auto stopLook = 50ms;

enum class ending { done, byUser, byLimit };

// A step that returned because the person pressed Ctrl+C has not finished its work, so the
// run's stop counts before "done".
ending waitForStep(stepTask& task, const run& r, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(task.m);
  for (;;) {
    if (r.stopAll.stop_requested()) return ending::byUser;
    if (task.done) return ending::done;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return ending::byLimit;
    task.cv.wait_until(lock, std::min(deadline, now + stopLook));
  }
}

void markDone(stepTask& task) {
  {
    std::lock_guard lock(task.m);
    task.done = true;
  }
  task.cv.notify_all();
}

void runBody(stepTask& task, const std::function<void(step&)>& f) {
  try {
    f(task.s);
  } catch (const std::exception& e) {
    task.s.schedulerNote(strf("this step broke off: %s", e.what()));
  } catch (...) {
    task.s.schedulerNote("this step broke off: unknown error");
  }
  markDone(task);
}

// The step's thread; none when the system would not start one, and then the step has
// broken off before it began.
std::optional<std::thread> launch(const std::shared_ptr<stepTask>& task,
                                  const std::function<void(step&)>& f) {
  try {
    return std::thread([task, f] { runBody(*task, f); });
  } catch (const std::exception& e) {
    task->s.schedulerNote(strf("this step broke off: %s", e.what()));
    markDone(*task);
    return std::nullopt;
  }
}

stepResult runOne(const std::shared_ptr<run>& r, const job& j, const schedulerSettings& settings) {
  auto began = std::chrono::steady_clock::now();
  auto task = std::make_shared<stepTask>(r, j.name);
  std::optional<std::thread> thread = launch(task, j.f);

  std::string state = "done";
  switch (waitForStep(*task, *r, began + j.limit)) {
    case ending::byUser:
      task->s.schedulerNote("stopped by the user");
      state = "partly";
      break;
    case ending::byLimit:
      task->s.schedulerNote(
          strf("stopped after %s, what was found until then is kept", durationText(j.limit).c_str()));
      state = "partly";
      break;
    case ending::done:
      break;
  }
  task->s.stop.request_stop();

  bool ended;
  {
    std::unique_lock lock(task->m);
    ended = task->cv.wait_for(lock, settings.grace, [&] { return task->done; });
  }
  if (!ended) task->s.schedulerNote("left behind, the system did not answer");
  if (thread) {
    if (ended) {
      thread->join();
    } else {
      thread->detach();  // it holds its own share of the step and the run
    }
  }

  stepNotes notes = task->s.notes();
  if (state == "done" && !notes.trouble.empty()) state = "partly";
  std::string took = durationText(std::chrono::steady_clock::now() - began, 10ms);
  return stepResult{j.name, std::move(state), std::move(took), std::move(notes.found),
                    std::move(notes.trouble)};
}

}  // namespace

void runSteps(const std::shared_ptr<run>& r, const std::vector<job>& jobs,
              const schedulerSettings& settings) {
  int count = static_cast<int>(jobs.size());
  for (int i = 0; i < count; ++i) {
    const job& j = jobs[static_cast<size_t>(i)];
    if (r->stopAll.stop_requested()) {
      r->steps.push_back(stepResult{.Name = j.name, .State = "skipped"});
      continue;
    }
    std::fprintf(settings.out, "  [%2d/%d] %-30s ", i + 1, count, j.name.c_str());
    std::fflush(settings.out);
    stepResult done = runOne(r, j, settings);
    std::string line = done.Found.empty() ? done.State : done.Found;
    if (!done.Trouble.empty()) line += strf(" (%d notes)", static_cast<int>(done.Trouble.size()));
    std::fprintf(settings.out, "%s\n", line.c_str());
    std::fflush(settings.out);
    r->steps.push_back(std::move(done));
  }
  r->closeRecords();
}
