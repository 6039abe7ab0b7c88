#pragma once
// Packages made for a test, sealed as the program seals them, holding the entries given.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/ziptest.h"
#include "package/sealed.h"
#include "package/zipwriter.h"
#include "sys/file.h"

constexpr const char* password = "correct horse battery";
constexpr const char* note =
    "Made by quillmor-collect. Open with: quillmor-collect open <this file>, or 7-Zip.";

// A package whose inner archive holds exactly these names, unlike the bundle, which cleans them.
inline void makePackage(const std::string& path, const std::vector<testEntry>& entries,
                        std::string_view pass = password, std::string_view comment = note) {
  auto f = osFile::createNew(path);
  ASSERT_TRUE(f.has_value());
  auto s = newSealed(*f, pass);
  ASSERT_TRUE(s.has_value());
  {
    zipWriter w(*s);
    for (const auto& e : entries) {
      auto entry = w.createEntry(e.name, e.modified);
      ASSERT_TRUE(entry.has_value());
      ASSERT_TRUE((*entry)->write(asBytes(e.data)).has_value());
    }
    ASSERT_TRUE(w.finish().has_value());
  }
  ASSERT_TRUE(s->Close(comment).has_value());
}
