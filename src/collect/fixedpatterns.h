#pragma once
// The program's fixed regular expressions. Each one is a fixedPattern declared at namespace
// scope in the file that uses it, so that it joins the table before main runs; the entry
// compiles the whole table at start, and a pattern that does not compile stops the program
// there instead of failing quietly in the middle of a collection.

#include <re2/re2.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

class fixedPattern;

// A list of fixed patterns. The program has one, fixedPatterns(); tests make their own.
class patternTable {
 public:
  void add(const fixedPattern& pattern);
  size_t size() const;
  // Compiles every pattern of the table; the error names the first one that does not compile.
  status compileAll() const;

 private:
  mutable std::mutex mu;
  std::vector<const fixedPattern*> patterns;
};

// The table that every fixedPattern joins unless it is given another.
patternTable& fixedPatterns();

// Compiles every fixed pattern of the program. The entry calls it once at start.
status compileFixedPatterns();

// UTF-8, errors as values instead of log lines, and room for the counted gaps such as
// [^\n]{0,300} that the detection patterns use to stay local to one line.
re2::RE2::Options fixedPatternOptions();

class fixedPattern {
 public:
  fixedPattern(std::string_view name, std::string_view text, patternTable& table = fixedPatterns());
  fixedPattern(std::string_view name, std::string_view text, const re2::RE2::Options& options,
               patternTable& table = fixedPatterns());
  // The table holds its address.
  fixedPattern(const fixedPattern&) = delete;
  fixedPattern& operator=(const fixedPattern&) = delete;

  // The compiled form. Compiled on first use, so a pattern used before the start has
  // compiled the table still works; ok() is false when it does not compile.
  const re2::RE2& re() const;
  // True when the pattern matches anywhere in text.
  bool found(std::string_view text) const;

  const std::string name;  // for the message when it does not compile
  const std::string text;

 private:
  const re2::RE2::Options options;
  mutable std::once_flag once;
  mutable std::unique_ptr<re2::RE2> compiled;
};
