#pragma once
// One action of a scheduled task, as "tasks.jsonl" holds it.

#include <nlohmann/json_fwd.hpp>
#include <string>

struct taskRow {
  std::string Name;     // the task file's path below the task folder
  std::string Command;  // a program with its arguments, or "COM class " with the class and its data
  std::string User;
  std::string Author;
  bool Enabled = true;  // off only when the task says exactly "false"
  std::string Modified;
};

// Every field is written, also when empty.
void to_json(nlohmann::ordered_json& j, const taskRow& t);
