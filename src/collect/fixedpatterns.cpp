#include "collect/fixedpatterns.h"

#include "base/text.h"

void patternTable::add(const fixedPattern& pattern) {
  std::lock_guard lock(mu);
  patterns.push_back(&pattern);
}

size_t patternTable::size() const {
  std::lock_guard lock(mu);
  return patterns.size();
}

status patternTable::compileAll() const {
  std::vector<const fixedPattern*> all;
  {
    std::lock_guard lock(mu);
    all = patterns;
  }
  for (const fixedPattern* pattern : all) {
    const re2::RE2& re = pattern->re();
    if (!re.ok())
      return fail(
          strf("the pattern %s does not compile: %s", quoted(pattern->name).c_str(), re.error().c_str()));
  }
  return {};
}

patternTable& fixedPatterns() {
  static patternTable table;
  return table;
}

status compileFixedPatterns() { return fixedPatterns().compileAll(); }

re2::RE2::Options fixedPatternOptions() {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  // Measured on 20,000-byte command lines: below about 4 MiB the DFA of the longest gaps
  // runs out of room and RE2 falls back to its NFA, ten to fifty times slower. The room is
  // taken only as the DFA grows, so a wide margin costs little.
  options.set_max_mem(16 << 20);
  return options;
}

fixedPattern::fixedPattern(std::string_view name, std::string_view text, patternTable& table)
    : fixedPattern(name, text, fixedPatternOptions(), table) {}

fixedPattern::fixedPattern(std::string_view name, std::string_view text, const re2::RE2::Options& options,
                           patternTable& table)
    : name(name), text(text), options(options) {
  table.add(*this);
}

const re2::RE2& fixedPattern::re() const {
  std::call_once(once, [this] { compiled = std::make_unique<re2::RE2>(text, options); });
  return *compiled;
}

bool fixedPattern::found(std::string_view subject) const { return re2::RE2::PartialMatch(subject, re()); }
