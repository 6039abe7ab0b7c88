#pragma once
// Where Windows lives and how its programs and files are reached, fixed when the program
// starts so that the environment of whoever started it does not steer the collection.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sys/environment.h"
#include "sys/file.h"

// One variable of an environment; empty when it is not set.
using envReader = std::function<std::string(const std::string& name)>;

struct windowsPlace {
  std::string windows;    // the Windows folder: C:\Windows
  std::string system;     // the system folder: C:\Windows\System32
  std::string driveRoot;  // the system drive root: C:\ (the volume part of the Windows folder)
  // Lower-case "%name%" and its value, in the order they are tried.
  std::vector<std::pair<std::string, std::string>> variables;
};

// The place as an environment describes it: the Windows folder from SystemRoot, else
// windir, else C:\Windows.
windowsPlace placeFrom(const envReader& env);

// The program's place, read from its own environment the first time it is asked.
const windowsPlace& place();

// A 32-bit copy on 64-bit Windows reaches the real system folder through Sysnative. The
// program's own place changes once, before the first step.
void useSysnative(windowsPlace& at);
void useSysnative();

// The fixed environment for the system programs that steps run: the place's folders and
// a few harmless variables of `env`, never its PATH or anything else.
std::vector<std::string> cleanEnv(const windowsPlace& at, const envReader& env);
std::vector<std::string> cleanEnv();

// The full path of a system program given without extension (ipconfig, wmic), looked for
// in the system folder, its Wbem and its WindowsPowerShell\v1.0 folder.
result<std::string> findProgram(const std::string& name, const windowsPlace& at);
result<std::string> findProgram(const std::string& name);
// The error of findProgram for a program that this Windows does not have.
error programNotFound(const std::string& name);
bool isNotFoundProgram(const error& e);

// Opens for reading while others may read, write and delete the file, with backup
// semantics. The last element of the path is not followed: a link or junction there, like
// a folder, a device or any other special entry, gives the error "not a regular file".
result<openedFile> openRegular(const std::string& path);
// The same for a path in its exact system form, as a folder walk builds it.
result<openedFile> openRegular(const sysPath& path);

// The path in the form that file functions accept beyond the usual length limit: long
// absolute paths are cleaned and put behind \\?\.
std::string longPath(std::string_view path);

// An absolute drive path behind \\?\ whatever its length, cleaned; other paths unchanged.
// Under that prefix names reach the system as they are, so entries whose names the usual
// path rules would change (a trailing dot or blank) are reached as their folder lists them.
std::string literalPath(std::string_view path);

// A short, package-safe name for a folder: its last element, cleaned like every entry name.
std::string short8(std::string_view path);

// The text with the place's %variables% replaced, matched without regard to letter case;
// unknown ones stay in place, lower-cased.
std::string expand(std::string_view text, const windowsPlace& at);
std::string expand(std::string_view text);
