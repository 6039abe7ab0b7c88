#pragma once
// The parts of a Task Scheduler definition that the tasks step reads. The file comes from
// the examined machine, so the reader takes any bytes: UTF-16 or UTF-8, with or without a
// declaration, broken or hostile. It never loads anything the file points to and never
// expands entities the file declares.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct taskPrincipal {
  std::string userId;
  std::string groupId;
};

struct taskExec {
  std::string command;
  std::string arguments;
};

struct taskCom {
  std::string classId;
  std::string data;
};

// Texts of the elements below the root (Task), matched by exact name; valid UTF-8.
struct taskXML {
  std::string author;                     // RegistrationInfo/Author
  std::vector<taskPrincipal> principals;  // Principals/Principal, in order
  std::string enabled;                    // Settings/Enabled
  std::string hidden;                     // Settings/Hidden
  std::vector<taskExec> execs;            // Actions/Exec, in order
  std::vector<taskCom> coms;              // Actions/ComHandler, in order
};

// A task file larger than this is read only up to it: real ones are a few KiB.
constexpr size_t taskFileMax = 1 << 20;

// The text as the parser gets it: UTF-8 (UTF-16 converted), and when "?>" occurs after the
// first character, everything up to and including the first one dropped, which removes the
// declaration and with it an encoding the text no longer has.
std::string taskText(std::span<const std::byte> bytes);

// The definition in text (UTF-8, no declaration needed); an error names what is broken.
// Text beyond taskFileMax is not looked at.
result<taskXML> parseTaskXML(std::string_view text);

// taskText, then parseTaskXML.
result<taskXML> readTaskXML(std::span<const std::byte> bytes);
