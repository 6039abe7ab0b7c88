#include "report/finish.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collect/primitives.h"

namespace {

const std::string program = "quillmor-collect 9.9.9";

std::string sha256Hex(const std::string& data) {
  auto d = digest::hash(hashKind::sha256).value();
  d.write(std::as_bytes(std::span(data)));
  return hexText(d.sum().value());
}

}  // namespace

TEST(Finish, WritesTheLeadsMostImportantFirstOrAnEmptyList) {
  {
    collection c;
    EXPECT_EQ(finish(*c.r, program), std::vector<std::string>{});
    EXPECT_EQ(c.packaged()["leads.json"], "[]\n");
  }
  collection c;
  c.r->leads.add("medium", "Worth a look", "Why.", "a.txt", "one");
  c.r->leads.add("high", "Look first", "Why.", "b.txt", "two");
  EXPECT_EQ(finish(*c.r, program), std::vector<std::string>{});
  auto leads = nlohmann::json::parse(c.packaged()["leads.json"]);
  ASSERT_EQ(leads.size(), 2u);
  EXPECT_EQ(leads[0]["title"], "Look first");
  EXPECT_EQ(leads[1]["title"], "Worth a look");
}

// The manifest comes last and lists every entry before it, with the digest of what the
// package holds, but not itself.
TEST(Finish, TheManifestListsEveryOtherEntryWithItsDigest) {
  options o;
  o.caseName = "case-7";
  o.days = 12;
  o.quick = true;
  collection c(o);
  c.r->admin = true;
  c.r->host.Hostname = "WS-01";
  c.r->steps.push_back({"Processes", "done", "1.25s", "18 processes", {}});
  ASSERT_TRUE(c.r->b->bytes("processes.jsonl", "{\"pid\":4}\n"));
  EXPECT_EQ(finish(*c.r, program), std::vector<std::string>{});
  EXPECT_EQ(c.entryNames().back(), "manifest.json");
  auto entries = c.packaged();
  auto m = nlohmann::ordered_json::parse(entries["manifest.json"]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : m.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"administrator", "case", "days", "files", "finished", "full",
                                            "host", "program", "quick", "started", "steps"}));
  EXPECT_EQ(m["administrator"], true);
  EXPECT_EQ(m["case"], "case-7");
  EXPECT_EQ(m["days"], 12);
  EXPECT_EQ(m["quick"], true);
  EXPECT_EQ(m["full"], false);
  EXPECT_EQ(m["program"], program);
  EXPECT_EQ(m["host"]["hostname"], "WS-01");
  EXPECT_EQ(m["steps"][0]["found"], "18 processes");
  std::vector<std::string> listed;
  for (const auto& f : m["files"]) {
    listed.push_back(f["path"]);
    EXPECT_EQ(f["sha256"], sha256Hex(entries[f["path"]])) << f["path"];
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"processes.jsonl", "leads.json"}));
}

// Evidence that used up the limit leaves the summary its own room; beyond that, a note.
TEST(Finish, TheSummaryHasRoomAfterTheEvidenceUsedTheLimit) {
  const int64_t limit = 4096;
  collection c({}, limit);
  ASSERT_TRUE(c.r->b->bytes("evidence.bin", std::string(limit, 'x')));
  EXPECT_FALSE(c.r->b->bytes("more.bin", "y"));
  c.r->leads.add("high", "Look first", "Why.", "evidence.bin", "x");
  EXPECT_EQ(finish(*c.r, program), std::vector<std::string>{});
  auto entries = c.packaged();
  EXPECT_TRUE(entries.contains("leads.json"));
  EXPECT_TRUE(entries.contains("manifest.json"));

  collection full({}, limit);
  full.r->b->raiseLimit(-(limit + (80LL << 20)));  // nothing fits even after the raise
  EXPECT_EQ(finish(*full.r, program), (std::vector<std::string>{"leads.json: size limit reached",
                                                                "manifest.json: size limit reached"}));
}
