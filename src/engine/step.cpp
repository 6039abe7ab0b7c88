#include "engine/step.h"

#include <cstdarg>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "engine/run.h"

void to_json(nlohmann::ordered_json& j, const stepResult& s) {
  j = nlohmann::ordered_json{{"name", s.Name}, {"state", s.State}, {"took", s.Took}};
  if (!s.Found.empty()) j["found"] = s.Found;
  if (!s.Trouble.empty()) j["trouble"] = s.Trouble;
}

step::step(std::shared_ptr<run> owner, std::string stepName)
    : r(*owner), name(std::move(stepName)), keep(std::move(owner)) {}

void step::warn(const char* format, ...) {
  std::lock_guard lock(tm);
  if (trouble.size() >= maxNotes) return;
  va_list args;
  va_start(args, format);
  std::string text = vstrf(format, args);
  va_end(args);
  trouble.push_back(shortText(text, noteChars));
}

// Found texts often carry names from the examined machine; valid UTF-8 keeps the reports writable.
void step::say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = validUTF8(vstrf(format, args));
  va_end(args);
  std::lock_guard lock(tm);
  found = std::move(text);
}

bool step::over() const { return stop.stop_requested() || r.stopAll.stop_requested(); }

void step::schedulerNote(std::string text) {
  std::string note = shortText(text, noteChars);
  std::lock_guard lock(tm);
  if (trouble.size() < maxNotes) trouble.push_back(std::move(note));
}

stepNotes step::notes() const {
  std::lock_guard lock(tm);
  return {found, trouble};
}
