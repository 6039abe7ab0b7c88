#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/plan.h"
#include "collectors/activity/activity.h"
#include "collectors/files/files.h"
#include "collectors/files/filetable.h"
#include "collectors/files/web.h"
#include "collectors/host/netconfig.h"
#include "collectors/host/network.h"
#include "collectors/host/processes.h"
#include "collectors/host/system.h"
#include "collectors/host/users.h"
#include "collectors/logs/eventfiles.h"
#include "collectors/logs/events.h"
#include "collectors/persist/autoruns.h"
#include "collectors/persist/tasks.h"
#include "collectors/scanner/defender.h"
#include "collectors/scanner/full.h"
#include "collectors/traces/histories.h"
#include "collectors/traces/traces.h"
#include "collectors/traces/volumetraces.h"

namespace {

using stepFunction = void (*)(step&);

// The plan as the program's description gives it, written out on its own: a name, a limit
// or a function that moves, or a step planted on the wrong options, shows here.
struct plannedStep {
  const char* name;
  int seconds;
  stepFunction f;
};

const plannedStep described[] = {
    {"Processes", 240, stepProcesses},                            // 1
    {"Network connections", 60, stepNetwork},                     // 2
    {"Firewall, routes, names", 180, stepNetConfig},              // 3
    {"System", 180, stepSystem},                                  // 4
    {"Users and shares", 120, stepUsers},                         // 5
    {"Programs that start themselves", 240, stepAutoruns},        // 6
    {"Scheduled tasks", 180, stepTasks},                          // 7
    {"Virus scanner", 120, stepDefender},                         // 8
    {"Event logs, as files", 720, stepEventFiles},                // 9
    {"Event logs, as text", 600, stepEvents},                     // 10
    {"Command histories", 120, stepHistories},                    // 11
    {"Traces of programs on the volume", 300, stepVolumeTraces},  // 12
    {"Traces of started programs", 180, stepTraces},              // 13
    {"Traces of what users did", 300, stepUserActivity},          // 14
    {"Websites", 360, stepWeb},                                   // 15
    {"Recent files on the disk", 600, stepFiles},                 // 16: not with -quick
    {"File table", 300, stepFileTable},                           // 17: not with -quick
    {"Registry files", 720, stepFull},                            // 18: only with -full
};

std::vector<int> upTo15(std::vector<int> more) {
  std::vector<int> numbers;
  for (int i = 1; i <= 15; ++i) numbers.push_back(i);
  numbers.insert(numbers.end(), more.begin(), more.end());
  return numbers;
}

}  // namespace

TEST(PlanWin, TheJobsOfEachChoiceOfOptions) {
  struct {
    bool quick, full;
    std::vector<int> steps;  // numbers of the described plan, in the order they run
  } cases[] = {
      {false, false, upTo15({16, 17})},
      {true, false, upTo15({})},
      {false, true, upTo15({16, 17, 18})},
      {true, true, upTo15({18})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "quick " << c.quick << ", full " << c.full);
    options o;
    o.quick = c.quick;
    o.full = c.full;
    std::vector<job> jobs = plannedJobs(o);
    ASSERT_EQ(jobs.size(), c.steps.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      const plannedStep& want = described[c.steps[i] - 1];
      EXPECT_EQ(jobs[i].name, want.name) << "job " << i + 1;
      EXPECT_EQ(jobs[i].limit, std::chrono::seconds(want.seconds)) << want.name;
      const stepFunction* f = jobs[i].f.target<stepFunction>();
      ASSERT_NE(f, nullptr) << want.name;
      EXPECT_TRUE(*f == want.f) << want.name << " runs another step function";
    }
  }
}
