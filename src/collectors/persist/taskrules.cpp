#include "collectors/persist/taskrules.h"

#include "base/text.h"

namespace {

constexpr size_t commandChars = 2000;

}  // namespace

bool microsoftTask(std::string_view name) {
  return name.size() > 9 && lower(name.substr(0, 10)) == "microsoft\\";
}

std::string taskUser(const std::vector<taskPrincipal>& principals,
                     const std::function<std::string(const std::string&)>& sidName) {
  std::string user;
  for (const taskPrincipal& p : principals) {
    user = p.userId.empty() ? p.groupId : p.userId;
    if (user.size() > 3 && user.starts_with("S-1-")) user = sidName(user);
  }
  return user;
}

std::string taskCommand(const taskExec& e) { return trimmed(e.command + " " + e.arguments); }

std::vector<taskRow> taskRows(const std::string& name, const taskXML& t, const std::string& user,
                              const std::string& modified) {
  bool enabled = t.enabled != "false";
  std::vector<taskRow> rows;
  for (const taskExec& e : t.execs)
    rows.push_back({name, shortText(taskCommand(e), commandChars), user, t.author, enabled, modified});
  for (const taskCom& c : t.coms)
    rows.push_back({name, "COM class " + c.classId + " " + c.data, user, t.author, enabled, modified});
  return rows;
}

std::vector<std::string> recentStarts(const std::vector<autorun>& starts, std::string_view since) {
  std::vector<std::string> lines;
  for (const autorun& a : starts)
    if (a.Modified >= since && a.Kind != "driver" && a.Kind != "service" && !a.Command.empty())
      lines.push_back(a.Modified + " " + a.Kind + " " + a.Name + ": " + a.Command);
  return lines;
}
