#pragma once
// libesedb-utils' esedbexport as the reference reader of ESE databases: one table exported
// into a scratch folder as tab-separated text, read back as rows of column name to text.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/ntfsimages.h"
#include "kit/scratch.h"

using exportedRow = std::map<std::string, std::string>;

inline std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    fields.push_back(line.substr(from, tab - from));
  fields.push_back(line.substr(from));
  return fields;
}

// Every row of `table`, or none (with a failure) when esedbexport wrote no file for it.
inline std::vector<exportedRow> esedbExport(const std::string& database, const std::string& table) {
  scratchFolder there;
  std::string target = there.file("x");
  (void)commandOutput("esedbexport -t '" + target + "' -T '" + table + "' '" + database + "' 2>&1");
  std::vector<exportedRow> rows;
  std::string exported;
  if (std::filesystem::is_directory(target + ".export"))
    for (const auto& e : std::filesystem::directory_iterator(target + ".export"))
      if (startsWith(e.path().filename().string(), table + ".")) exported = e.path().string();
  EXPECT_FALSE(exported.empty()) << "esedbexport wrote no file for " << table << " of " << database;
  if (exported.empty()) return rows;
  std::ifstream in(exported);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names = tabFields(line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields = tabFields(line);
    exportedRow row;
    for (size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(std::move(row));
  }
  return rows;
}
