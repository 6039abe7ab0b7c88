#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
#include "base/toutf8.h"
#include "collect/filehash.h"
#include "collect/lines.h"
#include "collect/patterns.h"
#include "collect/readfile.h"
#include "collect/sample.h"
#include "collect/writable.h"
#include "collectors/files/filerules.h"
#include "collectors/files/files.h"
#include "collectors/files/walk.h"
#include "engine/run.h"
#include "engine/step.h"
#include "win/paths.h"
#include "win/profiles.h"

namespace {

// More records than this end the walk.
constexpr size_t recordsAtMost = 150000;

const char* const disguisedTitle = "Program that pretends to be another kind of file";
const char* const disguisedWhy = "The content is a Windows program, the name says something else.";
const char* const doubleTitle = "File with two types in its name";
const char* const doubleWhy = "Windows hides the last part, so the program looks like a document.";
const char* const scriptTitle = "Script in a temporary folder that ";
const char* const scriptWhy = "Read the script and find out which program left it.";
const char* const publicTitle = "Program file in a public folder";
const char* const publicWhy = "Attackers like these folders because everyone can write there.";
const char* const ransomTitle = "The same message file in many folders";
const char* const ransomWhy =
    "Ransomware leaves a note in every folder. Turn the network off and do not restart the machine.";
const char* const recentFile = "files-recent.jsonl";

// The mark at the start of a Windows program.
constexpr std::string_view programMark = "MZ";
class recentWalk {
 public:
  recentWalk(step& s, const filePlaces& at)
      : s(s), windows(at.windows), lowerWindows(rootKey(at.windows)), lowerDrive(rootKey(at.driveRoot)) {
    s.r.read([&](const recordLists& l) { before = l.files.size(); });
  }

  void walk(const std::string& root) {
    std::string key = rootKey(root);
    // A root inside one walked earlier was covered there (the Public profile's Desktop and
    // Downloads lie inside the public folder), and its files would be counted twice.
    for (const std::string& earlier : walked)
      if (key.starts_with(earlier + "\\")) return;
    if (!walked.insert(key).second) return;
    current = key;
    walkTree(
        root, [&](const sysPath& folder, const walkEntry& entry) { return visit(folder, entry); },
        [&] { return s.over(); });
  }

  std::vector<fileInfo> records;
  std::map<std::string, int> ransom;  // lower-cased note names and how often they were seen
  int64_t seen = 0;

 private:
  walkNext visit(const sysPath& folder, const walkEntry& entry) {
    if (s.over() || before + records.size() > recordsAtMost) return walkNext::stop;
    // The exact form is made only for the few files that are opened.
    std::string text = joinPath(folder.text, entry.name);
    std::string lowerPath = lower(text);
    if (entry.kind == fileKind::directory) {
      if (neverEntered(lowerPath, entry.name, lowerWindows, lowerDrive)) return walkNext::skip;
      if (lowerPath != current && walked.contains(lowerPath)) return walkNext::skip;
      return walkNext::go;
    }
    ++seen;
    if (ransomCounted(lowerPath, lowerWindows)) ++ransom[lower(entry.name)];
    bool byName = programOrScriptName(lowerPath);
    if (!byName && writable(lowerPath, windows) != "temp") return walkNext::go;
    if (entry.kind != fileKind::regular) return walkNext::go;
    if (!inWindow(entry.modified, entry.created, s.r.since)) return walkNext::go;
    record(entryPath(folder, entry), lowerPath, entry, byName);
    return walkNext::go;
  }

  void record(const sysPath& path, const std::string& lowerPath, const walkEntry& entry, bool byName) {
    fileInfo f;
    f.Path = path.text;
    f.Size = entry.size;
    f.Mode = modeText(entry.readOnly);
    f.Modified = stamp(entry.modified);
    f.Created = stamp(entry.created);
    fileStat info;
    info.size = entry.size;
    info.modified = entry.modified;
    info.regular = true;
    // A file that cannot be read is no program.
    headAndHashes read = hashWithHead(s.r, path, info, programMark.size(),
                                      [&](std::string_view head) { return byName || head == programMark; });
    bool program = read.head == programMark;
    f.SHA256 = read.sums.SHA256;
    std::string evidence = fileEvidence(path.text, entry.size, f.Created, f.SHA256);
    fileVerdict verdict = judgeFile(lowerPath, program, entry.size, windows);
    f.Flag = verdict.flag;
    switch (verdict.lead) {
      case fileLead::disguised:
        raise("medium", disguisedTitle, disguisedWhy, evidence, path.text, entry.name);
        break;
      case fileLead::doubleType:
        raise("high", doubleTitle, doubleWhy, evidence, path.text, entry.name);
        break;
      case fileLead::readScript: {
        fileBytes script = small(path.text, scriptReadLargest);
        std::string reason = badCommand(toUTF8(std::as_bytes(std::span(script.data))));
        if (!reason.empty()) raise("high", scriptTitle + reason, scriptWhy, evidence, path.text, entry.name);
        break;
      }
      case fileLead::publicProgram:
        raise("medium", publicTitle, publicWhy, evidence, path.text, entry.name);
        break;
      case fileLead::none:
        break;
    }
    records.push_back(std::move(f));
  }

  void raise(const char* level, const std::string& title, const char* why, const std::string& evidence,
             const std::string& path, const std::string& name) {
    s.r.leads.add(level, title, why, recentFile, evidence);
    sample(s, path, name);
  }

  step& s;
  const std::string windows;
  const std::string lowerWindows;
  const std::string lowerDrive;
  size_t before = 0;
  std::set<std::string> walked;  // root keys, in the order begun
  std::string current;
};

}  // namespace

void stepFiles(step& s) {
  std::vector<std::string> dirs;
  for (const profile& p : profiles()) dirs.push_back(p.dir);
  const windowsPlace& at = place();
  collectFiles(s, {at.windows, at.driveRoot, walkRoots(at.windows, at.system, at.driveRoot, dirs)});
}

void collectFiles(step& s, const filePlaces& at) {
  recentWalk w(s, at);
  for (const std::string& root : at.roots) {
    if (s.over()) break;
    w.walk(root);
  }
  for (const std::string& line : ransomLines(w.ransom))
    s.r.leads.add("high", ransomTitle, ransomWhy, recentFile, line);
  size_t recorded = w.records.size();
  // Written, then moved into the run, as the other steps do: a walk of a large disk holds a
  // hundred thousand records and more, and a second copy of them would double its memory.
  std::vector<fileInfo> all;
  s.r.read([&](const recordLists& l) { all = l.files; });
  all.insert(all.end(), std::make_move_iterator(w.records.begin()), std::make_move_iterator(w.records.end()));
  w.records = {};
  writeLines(s, recentFile, all);
  s.r.publish(s.name, [&](recordLists& l) { l.files = std::move(all); });
  s.say("%d programs and scripts of %lld files", static_cast<int>(recorded), static_cast<long long>(w.seen));
}
