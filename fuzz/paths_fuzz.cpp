// Paths and %variables% come from registry data of the examined machine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "win/paths.h"

static const windowsPlace& fuzzPlace() {
  static const windowsPlace at = placeFrom([](const std::string& name) {
    if (name == "SystemRoot") return std::string("C:\\Windows");
    if (name == "ProgramFiles") return std::string("C:\\Program Files");
    return std::string();
  });
  return at;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string expanded = expand(text, fuzzPlace());
  if (text.find('%') == std::string_view::npos && expanded != text) std::abort();
  // The longest replacement ("C:\Program Files") is shorter than twice its shortest name.
  if (expanded.size() > 2 * size) std::abort();

  std::string longer = longPath(text);
  if (longer != text) {
    if (!startsWith(longer, "\\\\?\\")) std::abort();
    std::string_view rest = std::string_view(longer).substr(4);
    if (rest.find('/') != std::string_view::npos || rest.find("\\\\") != std::string_view::npos) std::abort();
    if (rest.find("\\.\\") != std::string_view::npos || rest.find("\\..\\") != std::string_view::npos)
      std::abort();
    if (endsWith(rest, "\\.") || endsWith(rest, "\\..")) std::abort();
  }

  std::string name = short8(text);
  if (name.find_first_of("\\/") != std::string::npos) std::abort();
  return 0;
}
