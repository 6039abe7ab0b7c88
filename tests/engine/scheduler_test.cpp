#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "base/text.h"
#include "engine/run.h"

using namespace std::chrono_literals;

namespace {

// Looks between units of work until told to stop, as a collector's loop does.
void loopUntilOver(step& s) {
  while (!s.over()) std::this_thread::sleep_for(1ms);
}

void returnsAtOnce(step&) {}
void findsProcesses(step& s) { s.say("%d processes", 12); }
void saysTwice(step& s) {
  s.say("1 key");
  s.say("%d keys", 3);
}
void findsBadName(step& s) { s.say("a%cb", 0xff); }
void warnsOnce(step& s) { s.warn("cannot read %s", "hosts"); }
void warnsAndFinds(step& s) {
  s.warn("cannot read %s", "hosts");
  s.say("%d keys", 3);
}
void warnsHundredTimes(step& s) {
  for (int i = 1; i <= 100; ++i) s.warn("note %d", i);
}
void warnsLong(step& s) { s.warn("%s", std::string(500, 'n').c_str()); }
void breaksOffAfterTwoNotes(step& s) {
  s.warn("first");
  s.warn("second");
  throw std::runtime_error("disk gone");
}
void throwsNumber(step&) { throw 7; }
void findsThenLoops(step& s) {
  s.say("2 logs");
  loopUntilOver(s);
}
void warnsSixtyThenCtrlC(step& s) {
  for (int i = 1; i <= 60; ++i) s.warn("note %d", i);
  s.r.closeStopAll();
  loopUntilOver(s);
}

std::vector<std::string> numbered(const char* format, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(strf(format, i));
  return out;
}

std::string readAll(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

class Scheduler : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(out, nullptr); }
  ~Scheduler() override {
    if (out) std::fclose(out);
  }
  void runJobs(const std::vector<job>& jobs, std::chrono::nanoseconds grace = 30s) {
    runSteps(r, jobs, {grace, out});
  }
  std::string console() { return readAll(out); }

  std::shared_ptr<run> r = std::make_shared<run>(options{});
  FILE* out = std::tmpfile();
};

// Lets a blocked step go however the test ends, so no step waits past the test.
struct gateOpener {
  std::shared_ptr<std::promise<void>> gate;
  ~gateOpener() {
    try {
      gate->set_value();
    } catch (const std::future_error&) {
    }
  }
};

}  // namespace

TEST(SchedulerOneStep, IsRecordedAsItEnded) {
  using notes = std::vector<std::string>;
  notes hosts = {"cannot read hosts"};
  notes cut = {std::string(300, 'n') + "\u2026"};
  notes brokeOff = {"first", "second", "this step broke off: disk gone"};
  notes unknown = {"this step broke off: unknown error"};
  notes timeLimit = {"stopped after 20ms, what was found until then is kept"};
  notes sixtyThenUser = numbered("note %d", 1, 60);  // the cap holds for the scheduler's own notes too
  struct {
    const char* what;
    std::chrono::nanoseconds limit;
    void (*f)(step&);
    std::string state;
    notes trouble;
    std::string found;
    std::string shown;  // the end of the console line
  } cases[] = {
      {"returns at once", 60s, returnsAtOnce, "done", {}, "", "done"},
      {"says what it found", 60s, findsProcesses, "done", {}, "12 processes", "12 processes"},
      {"the last found text wins", 60s, saysTwice, "done", {}, "3 keys", "3 keys"},
      {"a name from the machine", 60s, findsBadName, "done", {}, "a?b", "a?b"},
      {"one note", 60s, warnsOnce, "partly", hosts, "", "partly (1 notes)"},
      {"a note and a found text", 60s, warnsAndFinds, "partly", hosts, "3 keys", "3 keys (1 notes)"},
      {"a hundred notes", 60s, warnsHundredTimes, "partly", numbered("note %d", 1, 60), "",
       "partly (60 notes)"},
      {"a long note", 60s, warnsLong, "partly", cut, "", "partly (1 notes)"},
      {"breaks off after two notes", 60s, breaksOffAfterTwoNotes, "partly", brokeOff, "", "partly (3 notes)"},
      {"breaks off with no exception", 60s, throwsNumber, "partly", unknown, "", "partly (1 notes)"},
      {"runs past its limit", 20ms, loopUntilOver, "partly", timeLimit, "", "partly (1 notes)"},
      {"runs past its limit after finding", 20ms, findsThenLoops, "partly", timeLimit, "2 logs",
       "2 logs (1 notes)"},
      {"Ctrl+C with its notes used up", 60s, warnsSixtyThenCtrlC, "partly", sixtyThenUser, "",
       "partly (60 notes)"},
  };
  for (const auto& c : cases) {
    auto each = std::make_shared<run>(options{});
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    runSteps(each, {{"Some step", c.limit, c.f}}, {30s, f});
    std::string line = readAll(f);
    std::fclose(f);

    ASSERT_EQ(each->steps.size(), 1u) << c.what;
    const stepResult& got = each->steps[0];
    EXPECT_EQ(got.Name, "Some step") << c.what;
    EXPECT_EQ(got.State, c.state) << c.what;
    EXPECT_EQ(got.Trouble, c.trouble) << c.what;
    EXPECT_EQ(got.Found, c.found) << c.what;
    EXPECT_TRUE(endsWith(got.Took, "s")) << c.what << ": " << got.Took;
    EXPECT_TRUE(startsWith(line, "  [ 1/1] Some step ")) << c.what << ": " << line;
    EXPECT_TRUE(endsWith(line, " " + c.shown + "\n")) << c.what << ": " << line;
  }
}

TEST_F(Scheduler, StepsRunOneAfterTheOtherInPlanOrder) {
  std::vector<std::string> ran;
  auto record = [&](step& s) { ran.push_back(s.name); };
  std::vector<job> jobs = {
      {"Processes", 60s, record},
      {"Network connections", 60s, record},
      {"Programs that start themselves, and more", 60s, record},
  };
  runJobs(jobs);

  EXPECT_EQ(ran, (std::vector<std::string>{"Processes", "Network connections",
                                           "Programs that start themselves, and more"}));
  ASSERT_EQ(r->steps.size(), 3u);
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(r->steps[i].Name, jobs[i].name);
  EXPECT_EQ(console(),
            "  [ 1/3] Processes                      done\n"
            "  [ 2/3] Network connections            done\n"
            "  [ 3/3] Programs that start themselves, and more done\n");
}

TEST_F(Scheduler, NotesFromTheStepsOwnThreadsAreAllKept) {
  runJobs({{"Busy", 60s, [](step& s) {
              std::vector<std::thread> helpers;
              for (int t = 0; t < 4; ++t)
                helpers.emplace_back([&s, t] {
                  for (int i = 0; i < 10; ++i) s.warn("t%d n%d", t, i);
                });
              for (auto& h : helpers) h.join();
            }}});
  ASSERT_EQ(r->steps.size(), 1u);
  std::vector<std::string> got = r->steps[0].Trouble;
  std::vector<std::string> want;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) want.push_back(strf("t%d n%d", t, i));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(Scheduler, CtrlCStopsTheRunningStepAndSkipsTheRest) {
  std::atomic<int> laterRan = 0;
  auto quick = [](step&) {};
  auto later = [&](step&) { ++laterRan; };
  runJobs({{"One", 60s, quick},
           {"Two", 60s, quick},
           {"Three", 60s,
            [](step& s) {
              std::thread interrupt([&s] { s.r.closeStopAll(); });
              interrupt.join();
              // Only the scheduler closes the step's own stop: it must do so on Ctrl+C.
              while (!s.token().stop_requested()) std::this_thread::sleep_for(1ms);
            }},
           {"Four", 60s, later},
           {"Five", 60s, later}});

  EXPECT_EQ(laterRan, 0);
  EXPECT_FALSE(r->closeStopAll());
  ASSERT_EQ(r->steps.size(), 5u);
  EXPECT_EQ(r->steps[2].State, "partly");
  EXPECT_EQ(r->steps[2].Trouble, std::vector<std::string>{"stopped by the user"});
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(r->steps[i].State, "skipped");
    EXPECT_EQ(r->steps[i].Took, "");
    EXPECT_TRUE(r->steps[i].Trouble.empty());
  }
  std::string lines = console();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_TRUE(endsWith(lines, "  [ 3/5] Three                          partly (1 notes)\n")) << lines;
}

TEST_F(Scheduler, ARunStoppedBeforehandStartsNothingAndPrintsNothing) {
  r->closeStopAll();
  bool ran = false;
  runJobs({{"One", 60s, [&](step&) { ran = true; }}, {"Two", 60s, [&](step&) { ran = true; }}});
  EXPECT_FALSE(ran);
  ASSERT_EQ(r->steps.size(), 2u);
  for (const stepResult& s : r->steps) EXPECT_EQ(s.State, "skipped");
  EXPECT_EQ(console(), "");
}

TEST_F(Scheduler, AStepThatIgnoresItsStopIsLeftBehindAndTheRunMovesOn) {
  auto gate = std::make_shared<std::promise<void>>();
  gateOpener opener{gate};
  std::shared_future<void> opened = gate->get_future().share();
  auto ended = std::make_shared<std::promise<bool>>();
  std::future<bool> stuckEnded = ended->get_future();

  job stuck{"Stuck", 10ms, [opened, ended](step& s) {
              opened.wait();  // like a system call that never returns
              s.warn("late note");
              s.r.leads.add("low", "Late", "", "f", "x");
              ended->set_value(s.over());
            }};
  bool nextRanWhileStuckHung = false;
  job next{"Next", 60s,
           [&](step&) { nextRanWhileStuckHung = stuckEnded.wait_for(0s) == std::future_status::timeout; }};
  runJobs({stuck, next}, 50ms);

  ASSERT_EQ(r->steps.size(), 2u);
  EXPECT_EQ(r->steps[0].State, "partly");
  EXPECT_EQ(r->steps[0].Trouble,
            (std::vector<std::string>{"stopped after 10ms, what was found until then is kept",
                                      "left behind, the system did not answer"}));
  EXPECT_EQ(r->steps[1].State, "done");
  EXPECT_TRUE(nextRanWhileStuckHung);

  // The step left behind holds its own share of the run, so it may go on after the owner let go.
  std::weak_ptr<run> held = r;
  r.reset();
  EXPECT_FALSE(held.expired());
  gate->set_value();
  ASSERT_EQ(stuckEnded.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(stuckEnded.get()) << "a step left behind finds its stop closed";
  for (int i = 0; i < 3000 && !held.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(held.expired()) << "the ended step let go of the run";
}

TEST(Step, IsOverWhenItsOwnStopOrTheRunsStopIsClosed) {
  struct {
    bool stopStep, stopRun, want;
  } cases[] = {
      {false, false, false},
      {true, false, true},
      {false, true, true},
      {true, true, true},
  };
  for (const auto& c : cases) {
    auto r = std::make_shared<run>(options{});
    step s(r, "Some step");
    if (c.stopStep) s.stop.request_stop();
    if (c.stopRun) r->closeStopAll();
    EXPECT_EQ(s.over(), c.want) << c.stopStep << c.stopRun;
    EXPECT_EQ(s.token().stop_requested(), c.stopStep) << c.stopStep << c.stopRun;
  }
}

TEST(StepResult, JsonLeavesOutEmptyFoundAndTrouble) {
  struct {
    stepResult s;
    std::string want;
  } cases[] = {
      {{"Websites", "skipped"}, R"({"name":"Websites","state":"skipped","took":""})"},
      {{"System", "done", "1.25s", "12 programs"},
       R"({"name":"System","state":"done","took":"1.25s","found":"12 programs"})"},
      {{"Users", "partly", "4m0s", "", {"a", "b"}},
       R"({"name":"Users","state":"partly","took":"4m0s","trouble":["a","b"]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(nlohmann::ordered_json(c.s).dump(), c.want);
}
