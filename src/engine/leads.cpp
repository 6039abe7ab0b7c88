#include "engine/leads.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.h"

namespace {

constexpr size_t evidenceChars = 400;
constexpr size_t maxEvidence = 40;

// A level outside the three comes after "low" rather than being lost.
int rank(std::string_view level) {
  if (level == "high") return 0;
  if (level == "medium") return 1;
  if (level == "low") return 2;
  return 3;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const lead& l) {
  j = nlohmann::ordered_json{
      {"level", l.Level}, {"title", l.Title}, {"why", l.Why}, {"evidence", l.Evidence}, {"file", l.File}};
}

// Titles and file names may carry names from the examined machine; they are made valid
// here so that writing the leads as JSON can never fail on them.
void leadList::add(std::string_view level, std::string_view title, std::string_view why,
                   std::string_view file, std::string_view evidence) {
  std::string line = shortText(evidence, evidenceChars);
  std::string validTitle = validUTF8(title);
  std::string validFile = validUTF8(file);
  std::lock_guard lock(mu);
  auto [at, isNew] = byTitleAndFile.try_emplace({validTitle, validFile}, list.size());
  if (!isNew) {
    std::vector<std::string>& lines = list[at->second].Evidence;
    if (lines.size() < maxEvidence) lines.push_back(std::move(line));
    return;
  }
  list.push_back(
      lead{validUTF8(level), std::move(validTitle), validUTF8(why), {std::move(line)}, std::move(validFile)});
}

std::vector<lead> leadList::sorted() const {
  std::vector<lead> copy;
  {
    std::lock_guard lock(mu);
    copy = list;
  }
  std::stable_sort(copy.begin(), copy.end(),
                   [](const lead& a, const lead& b) { return rank(a.Level) < rank(b.Level); });
  return copy;
}
