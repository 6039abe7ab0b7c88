#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/collect.h"
#include "app/console.h"
#include "app/machine.h"
#include "app/packagename.h"
#include "app/plan.h"
#include "base/text.h"
#include "collectors/host/hostinfo.h"
#include "engine/run.h"
#include "engine/scheduler.h"
#include "package/bundle.h"
#include "package/keys.h"
#include "sys/file.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {
constexpr const char* packageNote =
    "Made by quillmor-collect. Open with: quillmor-collect open <this file>, or 7-Zip.";

int failRun(const options& o, const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  pause(o);
  return 2;
}

std::string programFolder() {
  std::u16string path(32768, u'\0');
  DWORD n =
      GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  std::string full = narrow(path);
  size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : full.substr(0, cut);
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

  std::printf("\n  Quillmor Collect %s\n\n", QUILLMOR_VERSION);
  std::puts("  It only reads this machine, does not use the network and installs nothing.");
  std::puts("  It writes one encrypted file. Stop it with Ctrl+C at any time, what it has by then is kept.");
  if (!admin) {
    std::puts("\n  ! Not running as administrator. Logs, other users and most processes will be missing.");
    std::puts("    Right-click the program and choose \"Run as administrator\".");
  }

  std::string fromEnv = envVar("QUILLMOR_PASSWORD");
  std::string password = fromEnv;
  if (!fromEnv.empty() && codePoints(validUTF8(fromEnv)) < 12)
    return failRun(o, "QUILLMOR_PASSWORD needs at least 12 characters");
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
    std::puts("");
    return failRun(o, lastError);
  }

  std::printf("\n  Writing to %s\n\n", r->b->finalPath().c_str());
  std::fflush(stdout);
  lowPriority();
  onInterrupt(
      [r] {
        std::fputs("\n  Stopping. The file is being closed, please wait.\n", stdout);
        std::fflush(stdout);
        r->closeStopAll();
      },
      [r] {
        r->b->abandon();
        std::fflush(stdout);
        std::_Exit(130);
      });

  runSteps(r, jobs ? *jobs : plannedJobs(r->o));

  auto closed = r->b->close(comment);
  if (!closed) {
    std::printf("\n  The file could not be finished: %s\n  What was written is in %s\n",
                closed.error().text().c_str(), r->b->tmpPath().c_str());
    pause(o);
    return 2;
  }
  writeChecksum(r->b->finalPath(), closed->sha256);

  int important = 0, worth = 0;
  for (const auto& l : r->leads.sorted()) {
    if (l.Level == "high") ++important;
    if (l.Level == "medium") ++worth;
  }
  std::printf("\n  Done in %s. %d files, %.1f MB.\n\n",
              wholeSeconds(std::chrono::system_clock::now() - r->start).c_str(),
              static_cast<int>(r->b->items().size()), static_cast<double>(closed->size) / MiB);
  std::printf("  File      %s\n  SHA-256   %s\n", r->b->finalPath().c_str(), closed->sha256.c_str());
  if (!o.recipient.empty())
    std::puts("  Password  none. Only the private key opens this file.");
  else if (!fromEnv.empty())
    std::puts("  Password  the one in QUILLMOR_PASSWORD");
  else
    std::printf(
        "  Password  %s\n\n  Write the password down now. It is not stored anywhere, and nobody can open the "
        "file without it.\n",
        password.c_str());
  std::printf(
      "\n  Things to look at first: %d important, %d worth a check. They are in report.html inside the "
      "file.\n",
      important, worth);
  std::puts("  Copy the file to a clean computer and open it at " QUILLMOR_VIEWER_URL
            "\n  It is decrypted in your browser and not uploaded.");
  pause(o);
  return 0;
}
