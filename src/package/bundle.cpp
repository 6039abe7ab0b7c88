#include "package/bundle.h"

#include "base/entryname.h"
#include "base/saturate.h"
#include "base/stamp.h"
#include "base/text.h"
#include "package/crypto.h"
#include "sys/patient.h"

namespace {
constexpr size_t copyBuffer = 128 * 1024;

std::unexpected<error> limitReached() { return fail("size limit reached"); }
}  // namespace

void to_json(nlohmann::ordered_json& j, const item& i) {
  j = nlohmann::ordered_json::object();
  j["path"] = i.Path;
  if (!i.Source.empty()) j["source"] = i.Source;
  j["size"] = i.Size;
  j["sha256"] = i.SHA256;
  if (!i.Modified.empty()) j["modified"] = i.Modified;
  if (!i.Truncated.empty()) j["truncated"] = i.Truncated;
}

// Stands between a copy and its entry: counts against the bundle's limit, feeds the
// SHA-256, and marks the bundle broken when the package can no longer be written.
class bundle::meter {
 public:
  meter(bundle& b, sink& w, digest& sha) : b_(b), w_(w), sha_(sha) {}

  // A piece that would pass the limit is not split: it is refused whole.
  status Write(std::span<const std::byte> piece) {
    if (saturatingAdd(b_.total_, static_cast<int64_t>(piece.size())) > b_.limit_) return limitReached();
    sha_.write(piece);
    if (auto done = w_.write(piece); !done) {
      b_.broken = done.error();
      return done;
    }
    n += static_cast<int64_t>(piece.size());
    b_.total_ += static_cast<int64_t>(piece.size());
    return {};
  }

  int64_t n = 0;

 private:
  bundle& b_;
  sink& w_;
  digest& sha_;
};

result<std::shared_ptr<bundle>> openBundle(const std::string& folder, const std::string& fileName,
                                           std::string_view password, int64_t limit) {
  std::shared_ptr<bundle> b(new bundle());
  b->final_ = joinPath(folder, fileName);
  b->tmp_ = b->final_ + ".partial";
  b->limit_ = limit;
  auto f = osFile::createNew(b->tmp_);
  if (!f) return std::unexpected(f.error());
  b->file = std::move(*f);
  auto s = newSealed(b->file, password);
  if (!s) {
    b->file.close();
    (void)removeFile(b->tmp_);
    return std::unexpected(s.error());
  }
  b->out.emplace(std::move(*s));
  b->zw.emplace(*b->out);
  return b;
}

bundle::~bundle() = default;

result<std::string> bundle::entryName(std::string_view name) {
  // Names come from the examined machine: one that cannot be an entry loses that entry only.
  std::string cleaned = clean(name);
  if (cleaned.empty()) return fail("an entry needs a name");
  // A number added to one name may give another that comes later ("a.txt.2" after two
  // "a.txt"), so a candidate is taken only when no name given out so far has it.
  std::string key = lower(cleaned);
  std::string chosen = cleaned;
  if (names.contains(key)) {
    int& k = suffix[key];
    k = std::max(k, 2);
    do chosen = strf("%s.%d", cleaned.c_str(), k++);
    while (names.contains(lower(chosen)));
  }
  if (chosen.size() > zipLongestName)
    return fail(
        strf("entry name too long (%zu bytes): %s", chosen.size(), validUTF8(chosen.substr(0, 80)).c_str()));
  names.insert(lower(chosen));
  return chosen;
}

status bundle::entry(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
                     const std::function<std::optional<error>(meter&)>& copy, std::optional<uint64_t> size) {
  std::lock_guard lock(mu);
  if (broken) return std::unexpected(*broken);
  if (total_ >= limit_) return limitReached();
  auto named = entryName(name);
  if (!named) return std::unexpected(named.error());
  std::string path = std::move(*named);
  auto entry = zw->createEntry(path, modified, size);
  if (!entry) {
    broken = entry.error();
    return std::unexpected(*broken);
  }
  auto sha = digest::hash(hashKind::sha256);
  if (!sha) return std::unexpected(sha.error());
  meter m(*this, **entry, *sha);
  std::optional<error> ended = copy(m);
  auto digestBytes = sha->sum();
  items_.push_back(item{path, std::string(sourcePath), m.n, digestBytes ? hexText(*digestBytes) : "",
                        modified ? rfc3339(*modified) : "", ended ? ended->text() : ""});
  if (ended) return std::unexpected(*ended);
  return {};
}

status bundle::add(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
                   anyStop stop, std::shared_ptr<source> reader, std::chrono::nanoseconds wait) {
  return entry(name, sourcePath, modified, [&](meter& m) -> std::optional<error> {
    // The waiting reader's task is told to end when p goes, on every way out.
    patient p(std::move(reader), wait, stop);
    // One buffer for every copy, under mu: the waiting reader copies into it and never
    // keeps it, and a fresh one per file costs its page faults thousands of times over.
    if (copyBuf.empty()) copyBuf.resize(copyBuffer);
    std::span<std::byte> buf = copyBuf;
    for (;;) {
      readResult r = p.Read(buf);
      if (r.n > 0)
        if (auto w = m.Write(buf.first(r.n)); !w) return w.error();
      if (atEnd(r.err)) return std::nullopt;
      if (r.err) return r.err;
    }
  });
}

status bundle::bytes(std::string_view name, std::span<const std::byte> data) {
  return bytesOf(name, "", std::chrono::system_clock::now(), data);
}

status bundle::bytesOf(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
                       std::span<const std::byte> data) {
  // Memory does not stall, so the pieces go straight in, in the same sizes as a copy.
  return entry(
      name, sourcePath, modified,
      [&](meter& m) -> std::optional<error> {
        for (size_t at = 0; at < data.size(); at += copyBuffer)
          if (auto w = m.Write(data.subspan(at, std::min(copyBuffer, data.size() - at))); !w)
            return w.error();
        return std::nullopt;
      },
      data.size());
}

status bundle::bytes(std::string_view name, std::string_view text) {
  return bytes(name, std::as_bytes(std::span(text.data(), text.size())));
}

status bundle::json(std::string_view name, const nlohmann::ordered_json& value) {
  return bytes(name, jsonText(value));
}

result<closedPackage> bundle::close(std::string_view comment) {
  ending was = ending::open;
  if (!end_.compare_exchange_strong(was, ending::closing))
    return fail(was == ending::abandoned ? "the package was given up" : "the package is closed");
  std::lock_guard lock(mu);
  auto finished = [&]() -> result<closedPackage> {
    if (broken) return std::unexpected(*broken);
    if (auto done = zw->finish(); !done) return std::unexpected(done.error());
    if (auto done = out->Close(comment); !done) return std::unexpected(done.error());
    if (auto done = file.seek(0); !done) return std::unexpected(done.error());
    auto sha = digest::hash(hashKind::sha256);
    if (!sha) return std::unexpected(sha.error());
    std::vector<std::byte> buf(copyBuffer);
    int64_t count = 0;
    for (;;) {
      readResult r = file.read(buf);
      sha->write(std::span(buf).first(r.n));
      count += static_cast<int64_t>(r.n);
      if (atEnd(r.err)) break;
      if (r.err) return std::unexpected(*r.err);
    }
    auto sum = sha->sum();
    if (!sum) return std::unexpected(sum.error());
    return closedPackage{hexText(*sum), count};
  }();
  file.close();
  broken = error{{}, {}, 0, "the package is closed"};
  if (!finished) return finished;
  if (auto moved = renameFile(tmp_, final_); !moved) return std::unexpected(moved.error());
  return finished;
}

bool bundle::abandon() {
  ending was = ending::open;
  if (!end_.compare_exchange_strong(was, ending::abandoned)) return false;
  file.close();
  (void)removeFile(tmp_);
  return true;
}

void bundle::raiseLimit(int64_t by) {
  std::lock_guard lock(mu);
  // A limit of "no limit but the disk" (a huge -max where the free room cannot be read) is
  // near the largest number already.
  limit_ = saturatingAdd(limit_, by);
}

std::vector<item> bundle::items() const {
  std::lock_guard lock(mu);
  return items_;
}

int64_t bundle::total() const {
  std::lock_guard lock(mu);
  return total_;
}
