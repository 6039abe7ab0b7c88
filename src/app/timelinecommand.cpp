#include "app/timelinecommand.h"

#include <nlohmann/json.hpp>

#include "access/evtx.h"
#include "base/text.h"
#include "report/timelinerows.h"
#include "sys/environment.h"
#include "sys/syserror.h"

namespace {

// The page skips longer lines of a record file as well; no record of ours comes near it.
constexpr size_t maxLine = 1 << 20;
constexpr size_t maxManifest = 64 << 20;

const char* const usage = "Error: usage: quillmor-collect timeline [-o FILE] [--csv] <package>...\n";

struct timelineRun {
  const openConsole& console;
  std::optional<osFile> outFile;  // else the rows go to console.out
  bool csv = false;
  bool failed = false;
  bool outFailed = false;
  std::string pending;

  void trouble(const std::string& text) {
    std::fprintf(console.err, "Error: %s\n", printable(text).c_str());
    failed = true;
  }
  void note(const std::string& text) { std::fprintf(console.err, "Note: %s\n", printable(text).c_str()); }

  void write(const timelineRow& row) {
    pending += csv ? timelineCsvLine(row) : timesketchLine(row);
    if (pending.size() >= (1 << 20)) flush();
  }

  void flush() {
    if (!outFailed && outFile) {
      if (auto written = outFile->writeAll(std::as_bytes(std::span(pending.data(), pending.size())));
          !written) {
        trouble(written.error().text());
        outFailed = true;
      }
    } else if (!outFailed && std::fwrite(pending.data(), 1, pending.size(), console.out) != pending.size()) {
      outTrouble();
    }
    pending.clear();
  }

  // The last rows, and a console's last buffer: a full disk or a closed pipe often shows only
  // when that goes out.
  void finish() {
    flush();
    if (!outFailed && !outFile && std::fflush(console.out) != 0) outTrouble();
  }

  void outTrouble() {
    trouble("the rows could not be written: " + lastError("write").msg);
    outFailed = true;
  }

  // Calls onLine with every line of the entry; a line longer than maxLine is skipped and counted.
  status eachLine(source& in, const std::function<void(std::string_view)>& onLine, int64_t& skipped) {
    std::vector<std::byte> buf(256 * 1024);
    std::string held;
    bool skipping = false;
    for (;;) {
      readResult r = in.read(buf);
      std::string_view piece(reinterpret_cast<const char*>(buf.data()), r.n);
      while (!piece.empty()) {
        size_t end = piece.find('\n');
        std::string_view part = piece.substr(0, end);
        if (!skipping) held += part;
        if (!skipping && held.size() > maxLine) {
          held.clear();
          skipping = true;
          ++skipped;
        }
        if (end == std::string_view::npos) break;
        if (!skipping) onLine(held);
        held.clear();
        skipping = false;
        piece.remove_prefix(end + 1);
      }
      if (atEnd(r.err)) break;
      if (r.err) return std::unexpected(*r.err);
      if (r.n == 0) break;
    }
    if (!skipping && !trimmed(held).empty()) onLine(held);
    return {};
  }

  nlohmann::ordered_json manifestOf(const zipReader& archive, const std::string& path) {
    for (size_t i = 0; i < archive.entries().size(); ++i) {
      if (archive.entries()[i].name != "manifest.json") continue;
      if (archive.entries()[i].size > maxManifest) break;
      auto entry = archive.openEntry(i);
      std::string text;
      int64_t skipped = 0;
      if (entry)
        (void)eachLine(
            **entry, [&](std::string_view line) { (text += line) += '\n'; }, skipped);
      auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
      if (!parsed.is_discarded()) return parsed;
      break;
    }
    note(path + ": manifest.json cannot be read; the rows name no machine");
    return nlohmann::ordered_json::object();
  }

  void records(source& in, const std::string& name, const std::string& host, const std::string& where) {
    int64_t skipped = 0;
    auto read = eachLine(
        in,
        [&](std::string_view line) {
          auto record = nlohmann::ordered_json::parse(line, nullptr, false);
          if (!record.is_discarded()) recordRows(record, name, host, [&](timelineRow row) { write(row); });
        },
        skipped);
    if (!read) trouble(where + ": " + read.error().text());
    if (skipped)
      note(strf("%s: %lld overlong lines left out", where.c_str(), static_cast<long long>(skipped)));
  }

  void events(source& in, const std::string& name, const std::string& host, const std::string& where) {
    auto read = readEvtx(
        in,
        [&](const evtxRecord& record) {
          if (std::optional<eventMap> e = readRecord(record))
            if (std::optional<timelineRow> row = eventRow(*e, name, host)) write(*row);
          return true;
        },
        [&](const std::string& text) { note(where + ": " + text); });
    if (!read) trouble(where + ": " + read.error().text());
  }

  void package(const std::string& path) {
    auto file = osFile::openRead(path);
    if (!file) return trouble(file.error().text());
    fileAccess access(*file);
    // The prompt goes where the notes go, never among the rows.
    openConsole prompt = console;
    prompt.out = console.err;
    auto inner = openInner(access, readComment(access), folderOf(path), prompt);
    if (!inner) return trouble(path + ": " + inner.error().text());
    const zipReader& archive = (*inner)->archive();
    nlohmann::ordered_json manifest = manifestOf(archive, path);
    std::string host = manifestHost(manifest);
    for (size_t i = 0; i < archive.entries().size(); ++i) {
      const std::string& name = archive.entries()[i].name;
      std::string where = path + ": " + validUTF8(name);
      // The AI folder holds masked copies of the same records.
      if (startsWith(name, "ai/")) continue;
      auto entry = archive.openEntry(i);
      if (!entry) {
        trouble(where + ": " + entry.error().text());
        continue;
      }
      if (endsWith(lower(name), ".jsonl"))
        records(**entry, name, host, where);
      else
        events(**entry, name, host, where);
    }
    manifestRows(manifest, [&](timelineRow row) { write(row); });
  }
};

}  // namespace

int timelineCommand(const std::vector<std::string>& args, const openConsole& console) {
  std::vector<std::string> packages;
  std::string outPath;
  bool csv = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      outPath = args[++i];
    } else if (startsWith(args[i], "-") && args[i] != "-") {
      std::fputs(usage, console.err);
      return 2;
    } else {
      packages.push_back(args[i]);
    }
  }
  if (packages.empty()) {
    std::fputs(usage, console.err);
    return 2;
  }
  timelineRun run{console};
  run.csv = csv;
  if (!outPath.empty()) {
    auto created = osFile::createNew(outPath);
    if (!created) {
      run.trouble(created.error().text());
      return 2;
    }
    run.outFile = std::move(*created);
  }
  if (csv) run.pending = timelineCsvHeader;
  for (const std::string& path : packages) run.package(path);
  run.finish();
  return run.failed ? 2 : 0;
}

int timelineCommand(const std::vector<std::string>& args) {
  openConsole console;
  console.envSecret = envVar("QUILLMOR_PASSWORD");
  return timelineCommand(args, console);
}
