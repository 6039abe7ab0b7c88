#pragma once
// What a collector sees while its step runs: a run with an open package in a scratch folder
// and one running step, beside a second scratch folder that stands for the examined machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/run.h"
#include "engine/step.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/bundle.h"
#include "package/crypto.h"
#include "package/sink.h"
#include "package/unseal.h"
#include "package/zipreader.h"
#include "sys/randomaccess.h"

class collection {
 public:
  static constexpr const char* password = "primitives under test";

  explicit collection(options o = {}, int64_t limit = 1LL << 30) {
    r = std::make_shared<run>(o);
    auto opened = openBundle(out.path(), "evidence.zip", password, limit);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().text());
    if (opened) r->b = *opened;
    s = std::make_unique<step>(r, "Primitives");
  }

  // A file of the examined machine, made anew; "/" in name makes subfolders.
  std::string put(std::string_view name, std::string_view data, std::optional<fileTime> modified = {}) {
    std::string path = at(name);
    EXPECT_TRUE(makeFolders(parentOf(path)).has_value()) << path;
    (void)removeFile(path);
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f.has_value()) << path;
    if (!f) return path;
    EXPECT_TRUE(f->writeAll(asBytes(data)).has_value()) << path;
    if (modified) {
      EXPECT_TRUE(f->setTimes(*modified).has_value()) << path;
    }
    return path;
  }

  // A file of the given size that costs almost no disk where the file system allows holes:
  // zeros, with marks written at the given offsets.
  std::string putSparse(std::string_view name, int64_t size, std::map<int64_t, std::string> marks = {}) {
    std::string path = at(name);
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f.has_value()) << path;
    if (!f) return path;
    marks.emplace(size - 1, std::string(1, '\0'));  // sets the size
    for (const auto& [offset, mark] : marks) EXPECT_TRUE(f->writeAt(offset, asBytes(mark)).has_value());
    return path;
  }

  std::string folder(std::string_view name) {
    std::string path = at(name);
    EXPECT_TRUE(makeFolders(path).has_value()) << path;
    return path;
  }

  // The path of name inside the machine's folder, with the system's separators.
  std::string at(std::string_view name) const {
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '/', pathSeparator());
    return joinPath(machine.path(), relative);
  }

  std::vector<std::string> notes() const { return s->notes().trouble; }

  std::vector<std::string> entryNames() const {
    std::vector<std::string> names;
    for (const item& i : r->b->items()) names.push_back(i.Path);
    return names;
  }

  // Closes the package and reads every entry back, by name.
  std::map<std::string, std::string> packaged() {
    std::map<std::string, std::string> entries;
    auto closed = r->b->close("");
    EXPECT_TRUE(closed.has_value());
    auto f = osFile::openRead(joinPath(out.path(), "evidence.zip"));
    EXPECT_TRUE(f.has_value());
    if (!closed || !f) return entries;
    memorySink plain;
    EXPECT_TRUE(unseal(*f, password, plain).has_value());
    memoryAccess access(plain.data);
    auto reader = zipReader::open(access);
    EXPECT_TRUE(reader.has_value());
    if (!reader) return entries;
    for (size_t i = 0; i < reader->entries().size(); ++i) {
      auto data = readEntry(*reader, i);
      EXPECT_TRUE(data.has_value()) << reader->entries()[i].name;
      entries[reader->entries()[i].name] = data.value_or("");
    }
    return entries;
  }

  // Declared first, so that they are removed after the package and the step are gone.
  scratchFolder out;
  scratchFolder machine;
  std::shared_ptr<run> r;
  std::unique_ptr<step> s;

 private:
  static std::string parentOf(const std::string& path) {
    size_t cut = path.find_last_of(pathSeparator());
    return cut == std::string::npos ? path : path.substr(0, cut);
  }
};

// The run's leads, one line for each evidence line: "level | title | file | evidence".
inline std::vector<std::string> leadLines(const run& r) {
  std::vector<std::string> lines;
  for (const lead& l : r.leads.sorted())
    for (const std::string& evidence : l.Evidence)
      lines.push_back(l.Level + " | " + l.Title + " | " + l.File + " | " + evidence);
  return lines;
}

// The values of a JSON Lines entry of the package, one for each line.
inline std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> rows;
  for (const std::string& line : trimmedLines(text))
    if (!line.empty()) rows.push_back(nlohmann::json::parse(line));
  return rows;
}

// The expected notes with "%p" replaced by the path.
inline std::vector<std::string> withPath(std::vector<std::string> notes, const std::string& path) {
  for (std::string& note : notes)
    if (size_t at = note.find("%p"); at != std::string::npos) note.replace(at, 2, path);
  return notes;
}

inline int64_t nanosSince1970(fileTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
