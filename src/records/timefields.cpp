#include "records/timefields.h"

#include <nlohmann/json.hpp>

#include "records/timefields_data.h"

const std::vector<timeFieldBook::field>* timeFieldBook::fieldsOf(std::string_view kind) const {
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
  for (const auto& [kind, fields] : data.at("records").items()) {
    std::vector<timeFieldBook::field>& named = book.records[kind];
    for (const auto& [name, label] : fields.items()) named.push_back({name, label.get<std::string>()});
  }
  for (const auto& time : data.at("manifest"))
    book.manifest.push_back({dotted(time.at("field").get<std::string>()), time.at("event").get<std::string>(),
                             time.at("label").get<std::string>()});
  const auto& events = data.at("eventLogFiles");
  book.eventLogFiles = {events.at("field").get<std::string>(), events.at("label").get<std::string>()};
  return book;
}

const timeFieldBook& timeFields() {
  static const timeFieldBook book = readBook();
  return book;
}
