// Names and data of trace values come from the examined machine: whatever the bytes, the
// decoders give back what they promise and never read beyond the data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "collectors/traces/historyrules.h"
#include "collectors/traces/tracerules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string time = filetime(bytes);
  if (!time.empty() && time.size() != 20) std::abort();

  std::string turned = rot13(text);
  if (turned.size() != size || rot13(turned) != text) std::abort();

  std::string moved = drive(text, "C:\\");
  if (moved != text && !moved.starts_with("C:\\")) std::abort();

  regValue v;
  v.name = std::string(text.substr(0, size / 2));
  v.kind = regKind::binary;
  v.raw.assign(bytes.begin(), bytes.end());
  if (auto r = userAssistEntry(v, "u"); r && (size < 68 || r->Path != rot13(v.name))) std::abort();
  if (auto r = activityEntry(v, "u"); r && r->Path != v.name) std::abort();
  (void)isPrefetchFile(text);

  if (typedText(text).size() > size) std::abort();
  for (const typedCommand& c : typedCommands(text))
    if (c.reason.empty() || c.line.size() > size) std::abort();
  return 0;
}
