// A collection run whose one step waits until it is told to stop, so that a test can
// press Ctrl+C (kill -INT of the Wine process) while a step runs.
#include <chrono>
#include <thread>

#include "app/collect.h"

int main() {
  options o;
  o.yes = true;
  o.out = "C:\\slowrun";
  job waiting{"Waiting for Ctrl+C", std::chrono::minutes(5), [](step& s) {
                while (!s.over()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Like a collector finishing its unit of work: room for a second Ctrl+C.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                s.say("told to stop");
              }};
  return collect(o, std::vector<job>{waiting});
}
