#pragma once
// A collection step: the job the plan lists, the step while it runs, and what is recorded.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <stop_token>
#include <string>
#include <vector>

struct run;
class step;

struct job {
  std::string name;
  std::chrono::nanoseconds limit;
  std::function<void(step&)> f;
};

struct stepResult {
  std::string Name;
  std::string State;  // "done", "partly" or "skipped"
  std::string Took;   // empty for a skipped step
  std::string Found;
  std::vector<std::string> Trouble;
};

// Found and Trouble are left out when empty.
void to_json(nlohmann::ordered_json& j, const stepResult& s);

// What a step has said so far, read under one lock.
struct stepNotes {
  std::string found;
  std::vector<std::string> trouble;
};

// A running step. It keeps its run alive, so a step the scheduler left behind can go on
// touching the run safely for as long as it runs.
class step {
 public:
  static constexpr size_t maxNotes = 60;
  static constexpr size_t noteChars = 300;

  step(std::shared_ptr<run> owner, std::string name);
  step(const step&) = delete;
  step& operator=(const step&) = delete;

  run& r;
  const std::string name;
  // Told to stop by the scheduler. request_stop acts only the first time, so it is closed once.
  std::stop_source stop;

  // A trouble note; beyond the 60th they are dropped, each is cut to 300 characters.
  void warn(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
  // What the step found, such as "%d processes"; the last one wins.
  void say(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
  // True once this step or the whole run was told to stop. Does not wait.
  bool over() const;
  // The step's own stop, for readers and programs that wait. The scheduler closes it at the
  // time limit, soon after Ctrl+C, and when the step has ended.
  std::stop_token token() const { return stop.get_token(); }

  // The scheduler's own notes (time limit, Ctrl+C, left behind, broke off); they are
  // formatted already, and like every note they stop at the 60th.
  void schedulerNote(std::string text);
  stepNotes notes() const;

 private:
  std::shared_ptr<run> keep;
  mutable std::mutex tm;
  std::vector<std::string> trouble;
  std::string found;
};
