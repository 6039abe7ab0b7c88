#include "engine/leads.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/text.h"

namespace {

struct finding {
  std::string level, title, why, file, line;
};

std::vector<lead> raise(const std::vector<finding>& findings) {
  leadList leads;
  for (const finding& f : findings) leads.add(f.level, f.title, f.why, f.file, f.line);
  return leads.sorted();
}

std::vector<std::string> titles(const std::vector<lead>& leads) {
  std::vector<std::string> out;
  for (const lead& l : leads) out.push_back(l.Title);
  return out;
}

}  // namespace

TEST(ShortText, CutsCodePointsAfterMakingTheTextValid) {
  struct {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"abc", 0, "\u2026"},
      {"", 0, ""},
      {"a\xff\xfe"
       "b",
       10, "a?b"},
      {"a\xff\xfe"
       "bcd",
       2, "a?\u2026"},
      {"\u00e4\u00f6\u00fc", 2, "\u00e4\u00f6\u2026"},
      {"\u00e4\u00f6\u00fc", 3, "\u00e4\u00f6\u00fc"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortText(c.in, c.n), c.want) << c.in << " " << c.n;
}

TEST(Leads, SameTitleAndFileMergeIntoOneLead) {
  struct {
    const char* what;
    std::vector<finding> findings;
    std::vector<lead> want;
  } cases[] = {
      {"same title and file",
       {{"medium", "Odd service", "why", "autoruns.jsonl", "one"},
        {"medium", "Odd service", "why", "autoruns.jsonl", "two"}},
       {{"medium", "Odd service", "why", {"one", "two"}, "autoruns.jsonl"}}},
      {"same title, another file",
       {{"medium", "Odd service", "why", "autoruns.jsonl", "one"},
        {"medium", "Odd service", "why", "tasks.jsonl", "two"}},
       {{"medium", "Odd service", "why", {"one"}, "autoruns.jsonl"},
        {"medium", "Odd service", "why", {"two"}, "tasks.jsonl"}}},
      {"first level and reason stay",
       {{"medium", "Odd service", "first why", "autoruns.jsonl", "one"},
        {"high", "Odd service", "second why", "autoruns.jsonl", "two"}},
       {{"medium", "Odd service", "first why", {"one", "two"}, "autoruns.jsonl"}}},
      {"titles compare byte for byte",
       {{"low", "Odd service", "why", "autoruns.jsonl", "one"},
        {"low", "odd service", "why", "autoruns.jsonl", "two"}},
       {{"low", "Odd service", "why", {"one"}, "autoruns.jsonl"},
        {"low", "odd service", "why", {"two"}, "autoruns.jsonl"}}},
  };
  for (const auto& c : cases) {
    std::vector<lead> got = raise(c.findings);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Level, c.want[i].Level) << c.what;
      EXPECT_EQ(got[i].Title, c.want[i].Title) << c.what;
      EXPECT_EQ(got[i].Why, c.want[i].Why) << c.what;
      EXPECT_EQ(got[i].Evidence, c.want[i].Evidence) << c.what;
      EXPECT_EQ(got[i].File, c.want[i].File) << c.what;
    }
  }
}

TEST(Leads, KeepsTheFirstFortyLines) {
  leadList leads;
  for (int i = 1; i <= 41; ++i)
    leads.add("high", "Encoded command", "why", "processes.jsonl", strf("line %d", i));
  std::vector<lead> got = leads.sorted();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].Evidence.size(), 40u);
  EXPECT_EQ(got[0].Evidence.front(), "line 1");
  EXPECT_EQ(got[0].Evidence.back(), "line 40");
}

TEST(Leads, EvidenceLinesAreCutAndMadeValid) {
  std::string long400(400, 'x');
  struct {
    std::string line, want;
  } cases[] = {
      {long400, long400},
      {long400 + "y", long400 + "\u2026"},
      {"a\xff\xfe"
       "b",
       "a?b"},
  };
  for (const auto& c : cases) {
    std::vector<lead> got = raise({{"low", "t", "w", "f", c.line}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Evidence, std::vector<std::string>{c.want});
  }
}

TEST(Leads, SortedByLevelThenByFirstRaised) {
  std::vector<lead> got = raise({{"low", "A", "", "f", "x"},
                                 {"high", "B", "", "f", "x"},
                                 {"critical", "E", "", "f", "x"},
                                 {"medium", "C", "", "f", "x"},
                                 {"high", "D", "", "f", "x"}});
  EXPECT_EQ(titles(got), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
}

TEST(Leads, SortedKeepsTheOrderWithinALevelAlsoForLongLists) {
  const char* levels[] = {"low", "high", "medium"};
  std::vector<finding> findings;
  std::vector<std::string> want[3];
  for (int i = 0; i < 60; ++i) {
    std::string title = strf("%02d", i);
    findings.push_back({levels[i % 3], title, "", "f", "x"});
    want[(i % 3 + 2) % 3].push_back(title);  // low ranks 2, high 0, medium 1
  }
  std::vector<std::string> wanted;
  for (const auto& level : want) wanted.insert(wanted.end(), level.begin(), level.end());
  EXPECT_EQ(titles(raise(findings)), wanted);
}

TEST(Leads, SortedIsACopyThatLaterFindingsLeaveAlone) {
  leadList leads;
  leads.add("low", "A", "", "f", "first");
  std::vector<lead> before = leads.sorted();
  leads.add("low", "A", "", "f", "second");
  leads.add("high", "B", "", "f", "x");
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].Evidence, std::vector<std::string>{"first"});
  EXPECT_EQ(leads.sorted().size(), 2u);
}

TEST(Leads, ManyStepsAddingAtOnceLoseNothing) {
  leadList leads;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        leads.add("medium", "Shared", "", "f", "x");
        leads.add("low", strf("Own %d", t), "", "f", strf("%d", i));
      }
    });
  for (auto& t : threads) t.join();
  std::vector<lead> got = leads.sorted();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].Title, "Shared");
  EXPECT_EQ(got[0].Evidence.size(), 40u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].Evidence.size(), 25u) << got[i].Title;
}

TEST(Leads, JsonKeepsFieldOrderAndNamesFromTheMachineStayWritable) {
  std::vector<lead> got = raise({{"high",
                                  "Service \xff"
                                  "bad",
                                  "why", "autoruns.jsonl", "line"}});
  ASSERT_EQ(got.size(), 1u);
  nlohmann::ordered_json j = got[0];
  EXPECT_EQ(
      j.dump(),
      R"({"level":"high","title":"Service ?bad","why":"why","evidence":["line"],"file":"autoruns.jsonl"})");
}
