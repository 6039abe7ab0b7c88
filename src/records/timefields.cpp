#include "records/timefields.h"

#include <nlohmann/json.hpp>

#include "records/timefields_data.h"

const std::vector<std::string>* timeFieldBook::fieldsOf(std::string_view kind) const {
  auto found = records.find(kind);
  return found == records.end() ? nullptr : &found->second;
}

static std::vector<std::string> dotted(std::string_view field) {
  std::vector<std::string> path(1);
  for (char c : field) {
    if (c == '.')
      path.emplace_back();
    else
      path.back() += c;
  }
  return path;
}

static timeFieldBook readBook() {
  nlohmann::json data = nlohmann::json::parse(timeFieldsJson);
  timeFieldBook book;
  for (const auto& [kind, fields] : data.at("records").items())
    book.records.emplace(kind, fields.get<std::vector<std::string>>());
  for (const auto& time : data.at("manifest"))
    book.manifest.push_back(
        {dotted(time.at("field").get<std::string>()), time.at("event").get<std::string>()});
  return book;
}

const timeFieldBook& timeFields() {
  static const timeFieldBook book = readBook();
  return book;
}
