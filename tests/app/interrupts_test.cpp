#include "app/interrupts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps of a run, one letter each: p a Ctrl+C, c the package closed, 0 and 2 the run
// ending with that status. What the presses did is written down instead of done.
struct interruptCase {
  const char* what;
  std::string steps;
  bool closeCameFirst;  // abandon finds the close already begun
  std::string did;
};

const std::vector<interruptCase> interruptCases = {
    {"one press while writing stops the run", "p", false, "stop "},
    {"a second press gives the package up", "pp", false, "stop abandon exit130 "},
    {"a second press loses to a close that has begun", "pp", true, "stop abandon "},
    {"and then the run ends with its own status", "ppc0p", true, "stop abandon exit0 "},
    {"a press during close still stops", "pcp", false, "stop "},
    {"no stop message once the package is closed", "cp", false, ""},
    {"a press at the final pause ends the program", "c0p", false, "exit0 "},
    {"with the status of a run that failed", "c2p", false, "exit2 "},
    {"after a stop, too", "pc0p", false, "stop exit0 "},
    {"presses beyond the second do nothing while writing", "pppp", true, "stop abandon "},
};

TEST(interrupts, eachPressDoesWhatThePhaseAllows) {
  for (const interruptCase& c : interruptCases) {
    SCOPED_TRACE(c.what);
    std::string did;
    interrupts ctrlC({.stop = [&] { did += "stop "; },
                      .abandon =
                          [&] {
                            did += "abandon ";
                            return !c.closeCameFirst;
                          },
                      .exit = [&](int status) { did += "exit" + std::to_string(status) + " "; }});
    for (char step : c.steps) {
      if (step == 'p') ctrlC.press();
      if (step == 'c') ctrlC.closed();
      if (step == '0' || step == '2') ctrlC.ending(step - '0');
    }
    EXPECT_EQ(did, c.did);
  }
}

}  // namespace
