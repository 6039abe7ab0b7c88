#pragma once
// The one form of names and JSON texts inside the package.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The keys of a map with text keys in ascending byte order.
template <class map>
std::vector<std::string> sortedKeys(const map& m) {
  std::vector<std::string> keys;
  keys.reserve(m.size());
  for (const auto& [key, value] : m) keys.emplace_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A JSON file: one space of indent per level, <, > and & (and U+2028, U+2029) as \u escapes
// so the text is safe inside HTML and scripts, invalid UTF-8 as U+FFFD, one final line feed.
std::string jsonText(const nlohmann::ordered_json& value);
std::string jsonText(const nlohmann::json& value);

// One line of a JSON Lines file: compact, UTF-8 as it is, invalid UTF-8 as U+FFFD, then a line feed.
std::string jsonLine(const nlohmann::ordered_json& value);
std::string jsonLine(const nlohmann::json& value);
