// Rendered events come from the examined machine, written by whatever program logged them:
// whatever the text, the reader ends with a map or nothing, every key and value it gives is
// valid UTF-8 and within its bound, and the rules take the map without trouble.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "collectors/logs/eventread.h"
#include "collectors/logs/eventrules.h"
#include "engine/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  auto e = readEvent(xml, [](const std::string& sid) { return "CORP\\" + sid; });
  if (!e) return 0;
  for (const auto& [key, value] : *e) {
    if (validUTF8(key) != key || validUTF8(value) != value) std::abort();
    // The System part and the account are not cut; the service renders them itself.
    bool own = key == "TimeCreated" || key == "EventID" || key == "Channel" || key == "Provider" ||
               key == "Computer" || key == "User";
    if (!own && codePoints(value) > eventDataChars + 1) std::abort();
  }
  static const windowsPlace at = placeFrom([](const std::string&) { return std::string(); });
  auto r = std::make_shared<run>(options{});
  std::vector<login> logins;
  (void)look(*r, logins, *e, at);
  for (const lead& l : r->leads.sorted())
    for (const std::string& line : l.Evidence)
      if (validUTF8(line) != line) std::abort();
  return 0;
}
