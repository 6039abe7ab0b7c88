#pragma once
// The AI folder: a reduced copy of the evidence for an AI assistant, secrets masked, with
// the text that tells the assistant how to treat it.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/leads.h"
#include "engine/run.h"
#include "package/jsonout.h"
#include "report/indicators.h"
#include "report/masker.h"

// The READ-FIRST text with the host's name put in.
std::string readFirst(std::string_view host);

// Like leads.json and system.json at the top, but without the final line feed.
std::string aiJson(const nlohmann::ordered_json& value);

// One compact object per line, in the given order, until the text holds aiLogCap bytes:
// the record that reaches it is the last one, so a record may carry the text past the cap.
template <class record>
std::string cappedLines(const std::vector<record>& records) {
  std::string text;
  for (const record& r : records) {
    if (text.size() >= aiLogCap) break;
    text += jsonLine(nlohmann::ordered_json(r));
  }
  return text;
}

// Writes "ai/" into the run's package, every file but READ-FIRST.md and indicators.txt
// through the masker; a file that cannot be written adds a note and the next one follows.
void writeAIFolder(run& r, masker& m, const std::vector<lead>& sorted, const indicatorList& found,
                   std::vector<std::string>& notes);
