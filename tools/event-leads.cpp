// event-leads <file or folder>...: the leads a collection would raise from exported events.

#include <iostream>
#include <string>
#include <vector>

#include "collect/fixedpatterns.h"
#include "tools/eventleads.h"

int main(int argc, char** argv) {
  if (status compiled = compileFixedPatterns(); !compiled) {
    std::cerr << "Error: " << compiled.error().text() << "\n";
    return 2;
  }
  return eventLeads(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
