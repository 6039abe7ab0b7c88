// Registry values of the start places come from the examined machine: the program a
// command names and the judgement of a key's values. Whatever comes, the program found is
// a drive path taken from the expanded command, and only values that were read become
// records, with their names and texts as read.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "collectors/persist/autorunrules.h"
#include "collectors/persist/startrecord.h"
#include "win/paths.h"

static void check(bool ok) {
  if (!ok) std::abort();
}

static const windowsPlace& fuzzPlace() {
  static const windowsPlace at = placeFrom([](const std::string& name) {
    if (name == "SystemRoot") return std::string("C:\\Windows");
    if (name == "ProgramData") return std::string("C:\\ProgramData");
    return std::string();
  });
  return at;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string command = in.ConsumeRandomLengthString(4096);
  std::string program = programOf(command, fuzzPlace());
  if (!program.empty()) {
    check(program.size() >= 3 && program[1] == ':' && program[2] == '\\');
    check(expand(command, fuzzPlace()).find(program) != std::string::npos);
  }

  const auto& tables = in.ConsumeBool() ? machineLocations() : userLocations();
  const startLocation& at = tables[in.ConsumeIntegralInRange<size_t>(0, tables.size() - 1)];
  regMap values;
  while (in.remaining_bytes() > 0 && values.size() < 16) {
    std::string name =
        in.ConsumeBool() && !at.values.empty()
            ? std::string(at.values[in.ConsumeIntegralInRange<size_t>(0, at.values.size() - 1)])
            : in.ConsumeRandomLengthString(32);
    std::string text = in.ConsumeRandomLengthString(512);
    values[lower(name)] = regValue{name, text, 0, {}, 1};
  }
  auto kept = judgeLocation(at, values);
  check(kept.size() <= values.size());
  for (const locationValue& v : kept) {
    auto found = values.find(lower(v.name));
    check(found != values.end() && found->second.text == v.text && !trimmed(v.text).empty());
  }
  return 0;
}
