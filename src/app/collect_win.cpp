#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/collect.h"
#include "app/console.h"
#include "app/interrupts.h"
#include "app/machine.h"
#include "app/packagename.h"
#include "app/plan.h"
#include "app/usage.h"
#include "base/text.h"
#include "collectors/host/hostinfo.h"
#include "engine/run.h"
#include "engine/scheduler.h"
#include "package/bundle.h"
#include "package/keys.h"
#include "report/finish.h"
#include "sys/file.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {
constexpr const char* packageNote =
    "Made by quillmor-collect. Open with: quillmor-collect open <this file>, or 7-Zip.";

int failRun(const options& o, const std::string& text) {
  printText(stderr, "Error: %s\n", text.c_str());
  pause(o);
  return 2;
}

std::string programFolder() {
  std::u16string path(32768, u'\0');
  DWORD n =
      GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return folderOfFile(narrow(path));
}

std::string currentFolder() {
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return {};
  std::u16string path(need, u'\0');
  DWORD n = GetCurrentDirectoryW(need, reinterpret_cast<wchar_t*>(path.data()));
  if (n == 0 || n >= need) return {};
  path.resize(n);
  return narrow(path);
}

std::string tempFolder() {
  std::u16string path(MAX_PATH + 2, u'\0');
  DWORD n = GetTempPathW(static_cast<DWORD>(path.size()), reinterpret_cast<wchar_t*>(path.data()));
  if (n == 0 || n >= path.size()) return "C:\\Windows\\Temp";
  path.resize(n);
  std::string t = narrow(path);
  if (t.size() > 3 && (t.back() == '\\' || t.back() == '/')) t.pop_back();
  return t;
}

// Beside the program (a USB stick, as a rule), else where it was started, else home, else temp.
std::vector<std::string> candidateFolders() {
  std::vector<std::string> list;
  for (std::string f : {programFolder(), currentFolder(), envVar("USERPROFILE"), tempFolder()})
    if (!f.empty()) list.push_back(f);
  return list;
}

void writeChecksum(const std::string& finalPath, const std::string& sha256) {
  size_t cut = finalPath.find_last_of("\\/");
  std::string name = cut == std::string::npos ? finalPath : finalPath.substr(cut + 1);
  std::string line = sha256 + "  " + name + "\n";
  (void)writeSmallFile(finalPath + ".sha256", std::as_bytes(std::span(line.data(), line.size())));
}
}  // namespace

int collect(options o, std::optional<std::vector<job>> jobs) {
  bool admin = isAdmin();
  if (!admin && !o.elevated && !o.yes && interactive() && restartElevated()) return 0;

  printText(stdout, "\n  Quillmor Collect %s\n\n", QUILLMOR_VERSION);
  writeText(stdout, "  It only reads this machine, does not use the network and installs nothing.\n");
  writeText(
      stdout,
      "  It writes one encrypted file. Stop it with Ctrl+C at any time, what it has by then is kept.\n");
  if (!admin) {
    writeText(stdout,
              "\n  ! Not running as administrator. Logs, other users and most processes will be missing.\n");
    writeText(stdout, "    Right-click the program and choose \"Run as administrator\".\n");
  }

  std::string fromEnv = envVar("QUILLMOR_PASSWORD");
  std::string password = fromEnv;
  if (auto problem = passwordProblem(fromEnv)) return failRun(o, *problem);
  if (fromEnv.empty()) {
    auto made = newPassword();
    if (!made) return failRun(o, made.error().text());
    password = *made;
  }

  std::string comment = packageNote;
  if (!o.recipient.empty()) {
    auto key = parsePub(o.recipient);
    if (!key) return failRun(o, key.error().text());
    auto line = sealPassword(password, *key);
    if (!line) return failRun(o, line.error().text());
    comment += "\n" + *line;
  }

  auto r = std::make_shared<run>(o);
  // The run's start is a time of day for names and windows; how long it took is measured
  // on a clock that a change of the system time does not move.
  auto began = std::chrono::steady_clock::now();
  r->admin = admin;
  r->host = readHost();
  std::string fileName = packageName(r->host.Hostname, o.caseName, r->start);

  std::vector<std::string> candidates;
  if (!o.out.empty()) {
    if (auto made = makeFolders(o.out); !made) return failRun(o, made.error().text());
    candidates.push_back(o.out);
  } else {
    candidates = candidateFolders();
  }
  std::string lastError;
  for (const auto& candidate : candidates) {
    std::string folder = absolutePath(candidate);
    int64_t free = freeSpace(folder);
    if (auto problem = roomProblem(folder, free)) {
      lastError = *problem;
      continue;
    }
    auto b = openBundle(folder, fileName, password, sizeLimit(free, o.maxMB));
    if (b) {
      r->b = *b;
      break;
    }
    lastError = b.error().text();
  }
  if (!r->b) {
    writeText(stdout, "\n");
    return failRun(o, lastError);
  }

  printText(stdout, "\n  Writing to %s\n\n", r->b->finalPath().c_str());
  std::fflush(stdout);
  lowPriority();
  // Shared with the interrupt task, which lives until the process ends.
  auto ctrlC = std::make_shared<interrupts>(interrupts::actions{
      .stop =
          [r] {
            writeText(stdout, "\n  Stopping. The file is being closed, please wait.\n");
            std::fflush(stdout);
            r->closeStopAll();
          },
      .abandon = [r] { return r->b->abandon(); },
      .exit =
          [](int status) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(status);
          },
  });
  onInterrupt([ctrlC] { ctrlC->press(); });

  runSteps(r, jobs ? *jobs : plannedJobs(r->o));
  for (const std::string& note :
       finish(*r, {strf("%s %s", programName, QUILLMOR_VERSION), QUILLMOR_VIEWER_URL, QUILLMOR_GUIDE_URL}))
    printText(stdout, "  ! %s\n", note.c_str());

  auto closed = r->b->close(comment);
  ctrlC->closed();
  // A step left behind that ended while the summary was written: the package does not hold
  // what it found, and the person should know why.
  for (const std::string& note : r->lateNotes()) printText(stdout, "  ! %s\n", note.c_str());
  if (!closed) {
    printText(stdout, "\n  The file could not be finished: %s\n  What was written is in %s\n",
              closed.error().text().c_str(), r->b->tmpPath().c_str());
    ctrlC->ending(2);
    pause(o);
    return 2;
  }
  writeChecksum(r->b->finalPath(), closed->sha256);

  int important = 0, worth = 0;
  for (const auto& l : r->leads.sorted()) {
    if (l.Level == "high") ++important;
    if (l.Level == "medium") ++worth;
  }
  printText(stdout, "\n  Done in %s. %d files, %.1f MB.\n\n",
            wholeSeconds(std::chrono::steady_clock::now() - began).c_str(),
            static_cast<int>(r->b->items().size()), static_cast<double>(closed->size) / MiB);
  printText(stdout, "  File      %s\n  SHA-256   %s\n", r->b->finalPath().c_str(), closed->sha256.c_str());
  if (!o.recipient.empty())
    writeText(stdout, "  Password  none. Only the private key opens this file.\n");
  else if (!fromEnv.empty())
    writeText(stdout, "  Password  the one in QUILLMOR_PASSWORD\n");
  else
    printText(stdout,
              "  Password  %s\n\n  Write the password down now. It is not stored anywhere, and nobody can "
              "open the file without it.\n",
              password.c_str());
  printText(stdout,
            "\n  Things to look at first: %d important, %d worth a check. They are in report.html inside the "
            "file.\n",
            important, worth);
  writeText(stdout, "  Copy the file to a clean computer and open it at " QUILLMOR_VIEWER_URL
                    "\n  It is decrypted in your browser and not uploaded.\n");
  std::fflush(stdout);
  ctrlC->ending(0);
  pause(o);
  return 0;
}
