#pragma once
// Leads: places in the evidence a person should look at first, found by fixed rules.

#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lead {
  std::string Level;  // "high", "medium" or "low"
  std::string Title;
  std::string Why;
  std::vector<std::string> Evidence;
  std::string File;  // the package file that holds the details
};

void to_json(nlohmann::ordered_json& j, const lead& l);

// The run's leads. Steps, also those left behind, add to it at any time.
class leadList {
 public:
  // Repeated findings of one rule about one file (same title, same file) become one lead
  // with several evidence lines; the level and the reason of the first finding stay.
  void add(std::string_view level, std::string_view title, std::string_view why, std::string_view file,
           std::string_view evidence);

  // A copy ordered high, medium, low; within a level in the order first raised.
  std::vector<lead> sorted() const;

 private:
  mutable std::mutex mu;
  std::vector<lead> list;
  // Where each (title, file) is in list: a machine with many findings must not make
  // every further finding search the whole list.
  std::map<std::pair<std::string, std::string>, size_t> byTitleAndFile;
};
