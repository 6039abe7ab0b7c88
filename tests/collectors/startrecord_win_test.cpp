#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/primitives.h"
#include "collect/writable.h"
#include "collectors/persist/startrecord.h"
#include "kit/plant.h"

namespace {

std::vector<std::string> leadLinesWithoutFile(const run& r) {
  std::vector<std::string> lines;
  for (const lead& l : r.leads.sorted())
    for (const std::string& evidence : l.Evidence)
      lines.push_back(l.Level + " | " + l.Title + " | " + evidence);
  return lines;
}

// A folder of the test's own below the folder an environment variable names: the roaming
// application data (a user folder) or the public folder (a temporary one, for the rules).
class folderBelow {
 public:
  explicit folderBelow(const char* variable) {
    const char* parent = std::getenv(variable);
    if (parent) path_ = std::string(parent) + "\\quillmor-test-" + plantName();
    std::filesystem::create_directories(path_);
  }
  ~folderBelow() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    std::string path = path_ + "\\" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string path_;
};

constexpr const char* runKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* scriptHash = "fc5b7937dde725c000c78d5c0c4ccbc2a358e55285133063957a7b0176c4755e";

}  // namespace

TEST(RecordAutorun, AProgramInATemporaryFolderIsSampled) {
  folderBelow folder("PUBLIC");
  std::string program = folder.file("a.exe", "MZ temporary");
  collection c;
  ASSERT_EQ(writable(lower(program)), "temp") << program;
  std::string command = "\"" + program + "\" -q";
  recordAutorun(*c.s, "run key", runKey, "Updater", command, "", {});
  EXPECT_EQ(leadLinesWithoutFile(*c.r),
            std::vector<std::string>{"high | Automatic start from a temporary or public folder | " +
                                     std::string(runKey) + "\\Updater = " + command});
  auto entries = c.packaged();
  ASSERT_TRUE(entries.contains("samples/autorun-a.exe.sample"));
  EXPECT_EQ(entries["samples/autorun-a.exe.sample"], "MZ temporary");
}

// A script in a user folder: the script lead and a sample always, the user-folder lead with
// the script's hash only when it changed after the start of the window.
TEST(RecordAutorun, AScriptInAUserFolder) {
  folderBelow roaming("APPDATA");
  std::string script = roaming.file("x.vbs", "WScript.Echo 1");
  ASSERT_EQ(writable(lower(script)), "user") << script;
  std::string command = "wscript.exe " + script;
  std::string evidence = std::string(runKey) + "\\Helper = " + command;
  struct {
    std::chrono::hours sinceFromNow;
    std::vector<std::string> leads;
  } cases[] = {
      {std::chrono::hours(-24),
       {"medium | Automatic start of a script | " + evidence,
        "low | Automatic start from a user folder, changed in the last days | " + evidence + ", SHA-256 " +
            scriptHash}},
      {std::chrono::hours(24), {"medium | Automatic start of a script | " + evidence}},
  };
  for (const auto& k : cases) {
    collection c;
    c.r->since = std::chrono::system_clock::now() + k.sinceFromNow;
    recordAutorun(*c.s, "run key", runKey, "Helper", command, "", {});
    EXPECT_EQ(leadLinesWithoutFile(*c.r), k.leads);
    auto entries = c.packaged();
    ASSERT_TRUE(entries.contains("samples/autorun-x.vbs.sample"));
    EXPECT_EQ(entries["samples/autorun-x.vbs.sample"], "WScript.Echo 1");
  }
}

TEST(RecordAutorun, NoSamplesWhenTheyAreTurnedOff) {
  options o;
  o.noSamples = true;
  collection c(o);
  folderBelow folder("PUBLIC");
  std::string program = folder.file("a.exe", "MZ temporary");
  recordAutorun(*c.s, "run key", runKey, "Updater", program, "", {});
  EXPECT_EQ(c.r->leads.sorted().size(), 1u);
  for (const auto& [name, data] : c.packaged()) EXPECT_FALSE(name.starts_with("samples/")) << name;
}
