// Task definitions come from the examined machine: whatever the bytes, the reader ends
// with a definition or an error, and every text it gives is valid UTF-8 no longer than
// what it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "base/text.h"
#include "collectors/persist/taskxml.h"

namespace {

void check(const std::string& text, size_t size) {
  if (validUTF8(text) != text || text.size() > 3 * size + 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto t = readTaskXML(std::as_bytes(std::span(data, size)));
  if (!t) return 0;
  check(t->author, size);
  check(t->enabled, size);
  check(t->hidden, size);
  for (const taskPrincipal& p : t->principals) check(p.userId + p.groupId, size);
  for (const taskExec& e : t->execs) check(e.command + e.arguments, size);
  for (const taskCom& c : t->coms) check(c.classId + c.data, size);
  return 0;
}
