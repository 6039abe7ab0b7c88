#include "tools/ntfstimeline.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <tuple>
#include <unordered_map>

#include "access/mftfile.h"
#include "access/ntfs.h"
#include "access/ntfspaths.h"
#include "base/filetime.h"
#include "base/isotime.h"
#include "base/text.h"
#include "base/utf16.h"
#include "sys/randomaccess.h"

namespace {

constexpr uint32_t standardType = 0x10;
constexpr uint32_t nameType = 0x30;
constexpr uint32_t dataType = 0x80;
constexpr uint32_t indexRootType = 0x90;
constexpr uint8_t dosSpace = 2;
constexpr uint16_t folderRecord = 0x02;
constexpr uint32_t folderName = 0x10000000;
constexpr uint32_t readOnly = 0x01;
constexpr uint32_t hidden = 0x02;
// The long $STANDARD_INFORMATION of Windows 2000 and later ends with the owner, quota and
// change journal fields; the 48 bytes of NT 4 and ntfs-3g do not hold them.
constexpr int64_t shortStandard = 48;
constexpr uint64_t ticksPerSecond = 10'000'000;
constexpr int notedEntries = 20;
constexpr size_t flushAt = 1 << 16;

// A few blocks of the input kept in memory: the library asks for each record and each piece
// of a folder's index on its own, and a system call apiece costs more than the rest of the
// work. The one block of sectorAccess would be thrown away by every folder's index read
// between two records.
class blockCache : public randomAccess {
 public:
  explicit blockCache(std::unique_ptr<randomAccess> file) : file_(std::move(file)) {}

  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override {
    if (offset < 0) return fail("read before the start of the file");
    size_t done = 0;
    while (done < buf.size()) {
      int64_t at = offset + static_cast<int64_t>(done);
      auto b = find(at / blockBytes * blockBytes);
      if (!b) return std::unexpected(b.error());
      size_t inside = static_cast<size_t>(at % blockBytes);
      if (inside >= (*b)->filled) break;
      size_t n = std::min(buf.size() - done, (*b)->filled - inside);
      std::memcpy(buf.data() + done, (*b)->bytes.data() + inside, n);
      done += n;
    }
    return done;
  }
  result<int64_t> size() override { return file_->size(); }

 private:
  static constexpr int64_t blockBytes = 1 << 16;
  static constexpr size_t blocks = 16;
  struct block {
    int64_t start = -1;
    size_t filled = 0;
    uint64_t used = 0;
    std::vector<std::byte> bytes;
  };

  result<block*> find(int64_t start) {
    block* oldest = &kept_[0];
    for (block& b : kept_) {
      if (b.start == start) {
        b.used = ++clock_;
        return &b;
      }
      if (b.used < oldest->used) oldest = &b;
    }
    oldest->bytes.resize(blockBytes);
    oldest->start = -1;
    auto got = file_->readAt(start, oldest->bytes);
    if (!got) return std::unexpected(got.error());
    oldest->start = start;
    oldest->filled = *got;
    oldest->used = ++clock_;
    return oldest;
  }

  std::unique_ptr<randomAccess> file_;
  std::array<block, blocks> kept_;
  uint64_t clock_ = 0;
};

// Reads entries of a volume or of a $MFT alone.
struct table {
  uint64_t count = 0;
  uint64_t claimed = 0;  // what the table's own entry says it holds
  std::function<result<ntfsEntry>(uint64_t)> entry;
};

result<table> openTable(const std::string& path) {
  auto file = openFileAccess(path);
  if (!file) return std::unexpected(file.error());
  std::shared_ptr<randomAccess> disk = std::make_shared<blockCache>(std::move(*file));
  std::array<char, 11> head{};
  auto got = disk->readAt(0, std::as_writable_bytes(std::span(head)));
  if (!got) return std::unexpected(got.error());
  std::string_view start(head.data(), *got);
  if (start.starts_with("FILE")) {
    auto t = mftFile::open(disk);
    if (!t) return std::unexpected(t.error());
    std::shared_ptr<mftFile> mft(std::move(*t));
    return table{mft->entryCount(), mft->claimedCount(), [mft](uint64_t i) { return mft->entry(i); }};
  }
  if (start.size() == head.size() && start.substr(3) == "NTFS    ") {
    auto v = ntfsVolume::open(disk);
    if (!v) return std::unexpected(v.error());
    std::shared_ptr<ntfsVolume> volume = *v;
    return table{volume->entryCount(), volume->entryCount(),
                 [volume](uint64_t i) { return volume->entry(i); }};
  }
  return fail("neither an NTFS volume nor a file table ($MFT)");
}

// Seconds since 1970 as The Sleuth Kit computes them: unsigned, so a time before 1970 (the
// zero an unset field holds among them) wraps round to a large number.
uint32_t tskSeconds(uint64_t ticks) { return static_cast<uint32_t>((ticks - ticksTo1970) / ticksPerSecond); }

// An attribute of an extension record, kept by the first pass for its base entry.
struct piece {
  uint32_t type;
  uint16_t id;
  std::string name;
  uint64_t firstVcn;
  int64_t size;
};

// A stream or index that gets a line, with the number The Sleuth Kit gives it.
struct listed {
  uint32_t type;
  uint16_t id;
  std::string_view name;
  int64_t size;
};

// The streams and indexes of an entry. Those of its own record keep their numbers. One that
// starts in an extension record gets the next number after every number the attribute list
// holds, in the list's order, as The Sleuth Kit numbers them: by type, then by name as NTFS
// sorts names (here by upper case of the Latin letters).
std::vector<listed> listedAttributes(const ntfsEntry& e, const std::vector<piece>* elsewhere) {
  std::vector<listed> out;
  for (const ntfsAttribute& a : e.attributes)
    if (a.type == dataType || a.type == indexRootType) out.push_back({a.type, a.id, a.name, a.size});
  if (!elsewhere) return out;
  uint16_t next = 0;
  for (const ntfsAttribute& a : e.attributes) next = std::max(next, a.id);
  for (const piece& p : *elsewhere) next = std::max(next, p.id);
  // By type, sorted name and name: the list's order, and each attribute once, by the piece
  // it starts with.
  std::map<std::tuple<uint32_t, std::u16string, std::string_view>, const piece*> first;
  for (const piece& p : *elsewhere) {
    bool here = std::any_of(e.attributes.begin(), e.attributes.end(),
                            [&](const ntfsAttribute& a) { return a.type == p.type && a.name == p.name; });
    if (here) continue;
    std::u16string sorted = u16(p.name);
    for (auto& c : sorted)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    auto [at, added] = first.try_emplace({p.type, std::move(sorted), p.name}, &p);
    if (!added && p.firstVcn < at->second->firstVcn) at->second = &p;
  }
  for (const auto& [key, p] : first) {
    ++next;
    if (p->type == dataType || p->type == indexRootType) out.push_back({p->type, next, p->name, p->size});
  }
  return out;
}

// What the line of a name's $FILE_NAME shows. The Sleuth Kit shows the last name it read
// that is not a short one, and only when that lies in the entry's own record: one read from
// an extension record gets another number in its list than in the record, so none matches.
struct nameLine {
  const ntfsName* name = nullptr;
  uint16_t id = 0;
  int64_t size = 0;
};

nameLine nameLineOf(const ntfsEntry& e) {
  const ntfsName* last = nullptr;
  for (const ntfsName& n : e.names)
    if (n.space != dosSpace) last = &n;
  if (!last || last->attribute < 0) return {};
  for (const ntfsAttribute& a : e.attributes)
    if (a.type == nameType && a.id == last->attribute) return {last, a.id, a.size};
  return {};
}

// "rwxrwxrwx" as The Sleuth Kit makes it of the flags: read unless read-only, write unless
// hidden, execute always; nothing without the attribute that holds the flags.
std::string permissions(const ntfsEntry& e, bool standard) {
  if (!standard) return "---------";
  std::string one =
      std::string(e.fileFlags & readOnly ? "-" : "r") + (e.fileFlags & hidden ? "-" : "w") + "x";
  return one + one + one;
}

// The owner field as The Sleuth Kit reads it: at byte 48 of $STANDARD_INFORMATION, where
// the long form keeps the owner and the short form has already ended, so that it reads the
// type of the attribute that follows (the end marker when none does).
uint32_t ownerField(const ntfsEntry& e) {
  for (size_t i = 0; i < e.attributes.size(); i++) {
    if (e.attributes[i].type != standardType) continue;
    if (e.attributes[i].size > shortStandard) return e.owner;
    return i + 1 < e.attributes.size() ? e.attributes[i + 1].type : 0xFFFFFFFF;
  }
  return 0;
}

std::string sanitized(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '^';
  return out;
}

class timeline {
 public:
  timeline(std::ostream& out, std::optional<uint64_t> since) : out_(out), since_(since) {}
  ~timeline() { flush(); }

  // Hands the last lines on; false when any line did not reach the output, which a full
  // disk or a closed pipe shows only when the stream's buffer goes out.
  bool finish() {
    flush();
    return !failed();
  }
  bool failed() const { return out_.fail(); }
  // Why the output failed, as the system said when it first did; 0 when it did not say.
  int failure() const { return failure_; }

  void orphanFolder(uint64_t number) {
    if (since_) return;  // it has no times
    buf_ +=
        strf("0|/$OrphanFiles|%llu|V/V---------|0|0|0|0|0|0|0\n", static_cast<unsigned long long>(number));
  }

  // Every line of an entry that is no extension record.
  void entry(const ntfsEntry& e, const ntfsPathBook& book, const std::vector<piece>* elsewhere) {
    std::vector<const ntfsName*> names;
    for (const ntfsName& n : e.names)
      if (n.space != dosSpace) names.push_back(&n);
    // A freed record with attributes but no name is listed by its number, as The Sleuth Kit
    // lists what it finds nowhere in the folders.
    bool unnamedOrphan = names.empty() && !e.inUse && !e.attributes.empty();
    if (names.empty() && !unnamedOrphan) return;

    bool standard = std::any_of(e.attributes.begin(), e.attributes.end(),
                                [](const ntfsAttribute& a) { return a.type == standardType; });
    bool folder = e.attributes.empty() ? e.directory : (e.recordFlags & folderRecord) != 0;
    fields f;
    f.entry = e.index;
    f.mode = std::string(1, folder ? 'd' : 'r') + permissions(e, standard);
    f.owner = ownerField(e);
    auto attributes = listedAttributes(e, elsewhere);
    nameLine fn = nameLineOf(e);
    int64_t unnamedSize = 0;
    for (const ntfsAttribute& a : e.attributes)
      if (a.type == dataType && a.name.empty() && !folder) unnamedSize = a.size;

    auto lines = [&](const std::string& path, char kind) {
      std::string deleted = e.inUse ? "" : " (deleted)";
      f.kind = kind;
      f.times = standard ? e.standard : ntfsTimes{};
      f.converted = standard;
      for (const listed& a : attributes) {
        bool streamName = !a.name.empty() && !(a.type == indexRootType && a.name == "$I30");
        f.name = path;
        if (streamName) f.name.append(":").append(a.name);
        f.name += deleted;
        f.type = a.type;
        f.id = a.id;
        f.size = a.size;
        line(f);
      }
      if (fn.name) {
        f.name = path + " ($FILE_NAME)" + deleted;
        f.type = nameType;
        f.id = fn.id;
        f.size = fn.size;
        f.times = fn.name->times;
        f.converted = true;
        line(f);
      }
      if (attributes.empty() && !fn.name) {
        f.name = path + deleted;
        f.type = 0;
        f.size = unnamedSize;
        line(f);
      }
    };
    if (unnamedOrphan) {
      lines(strf("/$OrphanFiles/OrphanFile-%llu", static_cast<unsigned long long>(e.index)), '-');
      return;
    }
    for (const ntfsName* n : names) {
      char kind = !e.inUse ? '-' : (n->fileFlags & folderName) ? 'd' : 'r';
      std::string path = "/";
      lines(path.append(book.path(*n, '/')), kind);
    }
  }

 private:
  struct fields {
    std::string name;
    uint64_t entry = 0;
    uint32_t type = 0;  // 0: the line is for the entry, not one of its attributes
    uint16_t id = 0;
    char kind = 'r';
    std::string mode;
    uint32_t owner = 0;
    int64_t size = 0;
    ntfsTimes times;
    bool converted = false;  // the times come from an attribute; else they print as 0
  };

  void line(const fields& f) {
    const ntfsTimes& t = f.times;
    if (since_ && std::max({t.accessed, t.modified, t.changed, t.created}) < *since_) return;
    auto shown = [&](uint64_t ticks) { return f.converted ? tskSeconds(ticks) : 0u; };
    buf_ += "0|";
    buf_ += sanitized(f.name);
    buf_ += strf("|%llu", static_cast<unsigned long long>(f.entry));
    if (f.type) buf_ += strf("-%u-%u", f.type, f.id);
    buf_ += strf("|%c/%s|%u|0|%lld|%u|%u|%u|%u\n", f.kind, f.mode.c_str(), f.owner,
                 static_cast<long long>(f.size), shown(t.accessed), shown(t.modified), shown(t.changed),
                 shown(t.created));
    if (buf_.size() >= flushAt) flush();
  }

  void flush() {
    if (!out_.fail()) {
      // Flushed here, so that errno still says why when it fails.
      errno = 0;
      out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
      out_.flush();
      if (out_.fail()) failure_ = errno;
    }
    buf_.clear();
  }

  std::ostream& out_;
  std::optional<uint64_t> since_;
  std::string buf_;
  int failure_ = 0;
};

// Notes the entries that could not be read, the first ones by number and the rest counted.
struct troubles {
  std::ostream& err;
  uint64_t count = 0;

  void note(uint64_t index, const error& e) {
    if (++count <= notedEntries) err << "entry " << index << ": " << e.text() << "\n";
  }
};

// Unused records that were never written are damaged as well, by their missing fixups; only a
// record that still says something is noted.
bool torn(const ntfsEntry& e) { return e.damaged && (e.inUse || !e.names.empty()); }

int usage(std::ostream& err) {
  err << "usage: ntfs-timeline IMAGE-OR-$MFT [--since ISO-TIME]\n";
  return 2;
}

}  // namespace

std::optional<uint64_t> isoTicks(std::string_view text) {
  std::optional<isoTime> t = readIsoTime(text);
  if (!t) return std::nullopt;
  int64_t total = t->secondsSince1970() * static_cast<int64_t>(ticksPerSecond) + t->ticks + ticksTo1970;
  if (total < 0) return std::nullopt;
  return static_cast<uint64_t>(total);
}

int ntfsTimeline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string input;
  std::optional<uint64_t> since;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--since") {
      if (++i == args.size()) return usage(err);
      since = isoTicks(args[i]);
      if (!since) {
        err << "--since: not an ISO 8601 time: " << args[i] << "\n";
        return 2;
      }
    } else if (input.empty() && !args[i].starts_with("--")) {
      input = args[i];
    } else {
      return usage(err);
    }
  }
  if (input.empty()) return usage(err);
  auto opened = openTable(input);
  if (!opened) {
    err << input << ": " << opened.error().text() << "\n";
    return 2;
  }
  table& t = *opened;

  // First pass: every folder's name, and what extension records hold of their base entries.
  ntfsPathBook book;
  std::unordered_map<uint64_t, std::vector<piece>> elsewhere;
  troubles trouble{err};
  for (uint64_t i = 0; i < t.count; i++) {
    auto e = t.entry(i);
    if (!e) {
      trouble.note(i, e.error());
      continue;
    }
    // A record whose sectors disagree was torn in writing or changed by a hand that did not
    // know the scheme: its names still lead to the folder, but nothing in it is printed.
    if (torn(*e)) trouble.note(i, error{{}, {}, 0, "its record is damaged: its sectors do not agree"});
    if (e->extension) {
      if (e->inUse)
        for (const ntfsAttribute& a : e->attributes)
          elsewhere[e->base].push_back({a.type, a.id, a.name, a.firstVcn, a.size});
      continue;
    }
    book.add(*e);
  }

  timeline lines(out, since);
  lines.orphanFolder(t.count);
  // Once the output refuses lines, the rest of a large table is read for nothing.
  for (uint64_t i = 0; i < t.count && !lines.failed(); i++) {
    if (i == ntfsPathBook::rootEntry) continue;  // fls lists what is in the root, not the root
    auto e = t.entry(i);
    if (!e || e->extension || torn(*e)) continue;  // noted in the first pass
    auto found = elsewhere.find(i);
    lines.entry(*e, book, found == elsewhere.end() ? nullptr : &found->second);
  }
  if (trouble.count > notedEntries) err << "and " << trouble.count - notedEntries << " more entries\n";
  if (trouble.count > 0)
    err << trouble.count << " of " << t.count << " entries could not be read or are damaged\n";
  if (t.claimed > t.count)
    err << "the file table is cut short: it holds " << t.count << " of its " << t.claimed << " entries\n";
  if (!lines.finish()) {
    int code = lines.failure();
    err << "the lines could not be written" << (code ? std::string(": ") + std::strerror(code) : "") << "\n";
    return 2;
  }
  return trouble.count > 0 || t.claimed > t.count ? 1 : 0;
}
