#include "collectors/traces/zonemark.h"

#include "base/text.h"
#include "base/toutf8.h"

download downloadRecord(const std::string& file, const std::string& modified,
                        std::span<const std::byte> stream) {
  download record{{"file", file}, {"modified", modified}};
  for (const std::string& line : trimmedLines(toUTF8(stream))) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    if (value.size() >= zoneValueMax) continue;
    record[lower(std::string_view(line).substr(0, equals))] = std::move(value);
  }
  return record;
}
