#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/persist/tasks.h"
#include "kit/plant.h"
#include "win/profiles.h"

using namespace std::chrono_literals;

namespace {

// A task definition as Task Scheduler writes it: UTF-16 with a mark and a declaration.
std::string asScheduler(const std::string& body) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + body;
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string task(const std::string& principal, const std::string& settings, const std::string& actions) {
  return "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
         "<RegistrationInfo><Author>bob</Author></RegistrationInfo><Principals><Principal id=\"Author\">" +
         principal + "</Principal></Principals><Settings>" + settings +
         "</Settings><Actions Context=\"Author\">" + actions + "</Actions></Task>";
}

std::string exec(const std::string& command, const std::string& arguments = "") {
  return "<Exec><Command>" + command + "</Command>" +
         (arguments.empty() ? "" : "<Arguments>" + arguments + "</Arguments>") + "</Exec>";
}

// The leads of this step, whatever the rules of every automatic start add beside them.
std::vector<std::string> taskLeads(const leadList& leads) {
  std::vector<std::string> out;
  for (const auto& l : leads.sorted())
    if (l.Title.find("Scheduled task") == 0 || l.Title.find("Automatic starts added") == 0)
      for (const std::string& evidence : l.Evidence)
        out.push_back(l.Level + " | " + l.Title + " | " + l.File + " | " + evidence);
  return out;
}

}  // namespace

TEST(StepTasks, TurnsTaskFilesAndTheCacheIntoRowsStartsAndLeads) {
  plantedKey cache(plantRoot::machine);
  ASSERT_TRUE(cache.ok());
  ASSERT_TRUE(cache.text("Updater", "Id", "{0B5D5E45-0000-4000-8000-000000000001}"));  // its SD removed
  ASSERT_TRUE(cache.text("Microsoft\\Windows\\Defrag\\ScheduledDefrag", "Id", "{1}"));
  ASSERT_TRUE(cache.value("Microsoft\\Windows\\Defrag\\ScheduledDefrag", "SD", 3,
                          std::as_bytes(std::span(std::string_view("\x01\x00\x04\x80", 4)))));
  ASSERT_TRUE(cache.text("Deep\\A\\B", "Id", ""));  // no Id: a folder, not a task

  collection c;
  auto now = std::chrono::system_clock::now();
  c.r->since = now - 24h * 7;
  c.r->admin = true;
  auto old = std::chrono::time_point_cast<fileTime::duration>(now - 24h * 400);
  auto recent = std::chrono::time_point_cast<fileTime::duration>(now - 24h);
  c.r->publish("Automatic starts", [&](recordLists& l) {
    l.autoruns.push_back({"service", "HKLM\\SYSTEM\\Services", "svc", "svc.exe", "", stamp(recent)});
    l.autoruns.push_back({"run key", "HKLM\\Run", "tool", "C:\\tool.exe", "", stamp(recent)});
  });

  c.put("Tasks/Updater",
        asScheduler(task("<UserId>S-1-5-18</UserId>", "<Hidden>true</Hidden>",
                         exec("C:\\Users\\bob\\AppData\\Local\\upd.exe", "/silent"))),
        recent);
  c.put("Tasks/Microsoft/Windows/Defrag/ScheduledDefrag",
        asScheduler(task("<GroupId>Users</GroupId>", "<Hidden>true</Hidden>",
                         exec("%windir%\\system32\\defrag.exe", "-c -h"))),
        old);
  c.put("Tasks/Microsoft/Windows/Odd/Helper",
        asScheduler(task("<UserId>bob</UserId>", "", exec("C:\\Users\\Public\\x.exe"))), old);
  c.put("Tasks/Microsoft/Windows/Odd/Fresh", asScheduler(task("", "", exec("defrag.exe"))), recent);
  c.put("Tasks/Multi",
        task("<UserId>bob</UserId>", "<Enabled>False</Enabled>",
             exec("a.exe", "1") + "<ComHandler><ClassId>{C}</ClassId><Data>d</Data></ComHandler>" +
                 exec("b.exe")),
        recent);
  c.put("Tasks/Broken", "<Task><Actions>", recent);

  collectTasks(*c.s, {c.at("Tasks"), cache.path()});
  EXPECT_EQ(c.s->notes().found, "7 tasks");
  ASSERT_EQ(c.notes().size(), 1u);
  EXPECT_EQ(c.notes()[0].find("Broken could not be read: XML error at byte "), 0u) << c.notes()[0];

  std::string system = sidName("S-1-5-18");
  EXPECT_NE(system, "S-1-5-18");
  EXPECT_EQ(
      taskLeads(c.r->leads),
      (std::vector<std::string>{
          "high | Scheduled task that is hidden from Windows | tasks.jsonl | \\Updater",
          "low | Scheduled task that is marked as hidden | tasks.jsonl | Updater: "
          "C:\\Users\\bob\\AppData\\Local\\upd.exe /silent",
          "low | Automatic starts added or changed in the last days | autoruns.jsonl | " + stamp(recent) +
              " run key tool: C:\\tool.exe",
          "low | Automatic starts added or changed in the last days | autoruns.jsonl | " + stamp(recent) +
              " scheduled task Multi: a.exe 1",
          "low | Automatic starts added or changed in the last days | autoruns.jsonl | " + stamp(recent) +
              " scheduled task Multi: b.exe",
          "low | Automatic starts added or changed in the last days | autoruns.jsonl | " + stamp(recent) +
              " scheduled task Updater: C:\\Users\\bob\\AppData\\Local\\upd.exe /silent",
      }));

  auto entries = c.packaged();
  std::vector<std::string> rows;
  for (const auto& r : jsonLines(entries["tasks.jsonl"]))
    rows.push_back(r["name"].get<std::string>() + " | " + r["command"].get<std::string>() + " | " +
                   r["user"].get<std::string>() + " | " + (r["enabled"].get<bool>() ? "on" : "off") + " | " +
                   r["modified"].get<std::string>());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Microsoft\\Windows\\Defrag\\ScheduledDefrag | %windir%\\system32\\defrag.exe -c -h | "
                      "Users | on | " +
                          stamp(old),
                      "Microsoft\\Windows\\Odd\\Fresh | defrag.exe |  | on | " + stamp(recent),
                      "Microsoft\\Windows\\Odd\\Helper | C:\\Users\\Public\\x.exe | bob | on | " + stamp(old),
                      "Multi | a.exe 1 | bob | on | " + stamp(recent),
                      "Multi | b.exe | bob | on | " + stamp(recent),
                      "Multi | COM class {C} d | bob | on | " + stamp(recent),
                      "Updater | C:\\Users\\bob\\AppData\\Local\\upd.exe /silent | " + system + " | on | " +
                          stamp(recent),
                  }));

  std::vector<std::string> starts;
  for (const auto& a : jsonLines(entries["autoruns.jsonl"]))
    starts.push_back(a["kind"].get<std::string>() + " | " + a["where"].get<std::string>() + " | " +
                     a["name"].get<std::string>() + " | " + a["command"].get<std::string>() + " | " +
                     a.value("user", ""));
  EXPECT_EQ(
      starts,
      (std::vector<std::string>{
          "service | HKLM\\SYSTEM\\Services | svc | svc.exe | ",
          "run key | HKLM\\Run | tool | C:\\tool.exe | ",
          "scheduled task | Tasks | Microsoft\\Windows\\Odd\\Helper | C:\\Users\\Public\\x.exe | bob",
          "scheduled task | Tasks | Multi | a.exe 1 | bob",
          "scheduled task | Tasks | Multi | b.exe | bob",
          "scheduled task | Tasks | Updater | C:\\Users\\bob\\AppData\\Local\\upd.exe /silent | " + system,
      }));

  // Microsoft's tasks are copied only when changed in the window; broken ones always.
  std::vector<std::string> copied;
  for (const auto& [name, data] : entries)
    if (name.starts_with("tasks/")) copied.push_back(name);
  EXPECT_EQ(copied, (std::vector<std::string>{"tasks/Broken", "tasks/Microsoft/Windows/Odd/Fresh",
                                              "tasks/Multi", "tasks/Updater"}));
  EXPECT_EQ(entries["tasks/Updater"].substr(0, 2), "\xFF\xFE");
}

TEST(StepTasks, WithoutAdministratorRightsTheCacheRaisesNothing) {
  plantedKey cache(plantRoot::machine);
  ASSERT_TRUE(cache.text("Updater", "Id", "{1}"));
  collection c;
  c.r->admin = false;
  collectTasks(*c.s, {c.at("NoTasks"), cache.path()});
  EXPECT_TRUE(c.r->leads.sorted().empty());
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(c.s->notes().found, "0 tasks");
  auto entries = c.packaged();
  EXPECT_EQ(entries["tasks.jsonl"], "");
  EXPECT_EQ(entries["autoruns.jsonl"], "");
}

// A cache nested deeper than the walk goes is left alone below that depth.
TEST(StepTasks, TheCacheWalkStopsAtItsDepth) {
  plantedKey cache(plantRoot::machine);
  std::string path;
  for (int level = 0; level <= 10; ++level) {
    path += strf(level > 0 ? "\\L%d" : "L%d", level);
    ASSERT_TRUE(cache.text(path, "Id", "{1}"));
  }
  collection c;
  c.r->admin = true;
  collectTasks(*c.s, {c.at("NoTasks"), cache.path()});
  auto leads = c.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  EXPECT_EQ(leads[0].Evidence.size(), 9u);
  EXPECT_EQ(leads[0].Evidence.back(), "\\L0\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8");
}
