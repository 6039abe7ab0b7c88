#include "collect/writable.h"

#include "base/text.h"
#include "win/paths.h"

namespace {

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// A file lying directly in the ProgramData folder of any drive: "x:\programdata\name".
bool directlyInProgramData(std::string_view path) {
  constexpr std::string_view folder = ":\\programdata\\";
  if (path.size() < 1 + folder.size() + 1 || path[0] < 'a' || path[0] > 'z') return false;
  if (path.substr(1, folder.size()) != folder) return false;
  return path.find('\\', 1 + folder.size()) == std::string_view::npos;
}

}  // namespace

std::string writable(std::string_view path, std::string_view windowsFolder) {
  if (path.empty()) return "";
  if (contains(path, "\\appdata\\local\\temp\\") || startsWith(path, lower(windowsFolder) + "\\temp\\") ||
      contains(path, "\\users\\public\\") || contains(path, "\\$recycle.bin\\") ||
      contains(path, "\\perflogs\\") || directlyInProgramData(path))
    return "temp";
  if (contains(path, "\\appdata\\") || (contains(path, "\\users\\") && contains(path, "\\downloads\\")))
    return "user";
  return "";
}

std::string writable(std::string_view path) { return writable(path, place().windows); }
