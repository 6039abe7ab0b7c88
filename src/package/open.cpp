#include "package/open.h"

#include <algorithm>
#include <array>
#include <new>

#include "base/entryname.h"
#include "base/saturate.h"
#include "base/text.h"
#include "package/ahead.h"
#include "package/crypto.h"
#include "package/jsonout.h"
#include "package/keys.h"
#include "package/unseal.h"
#include "package/zipformat.h"
#include "sys/console.h"
#include "sys/environment.h"
#include "sys/interruptcleanup.h"
#include "sys/randomaccess.h"

namespace {
// Chunks of inflated data between the thread that reads and the one that writes.
constexpr size_t copyBuffer = 128 * 1024;
constexpr size_t aheadChunks = 4;

// Names Windows gives to devices, whatever follows a dot; a file of that name cannot be made
// as itself.
constexpr std::string_view deviceNames[] = {
    "con",    "prn",         "aux",         "nul",         "com1",        "com2",        "com3",
    "com4",   "com5",        "com6",        "com7",        "com8",        "com9",        "lpt1",
    "lpt2",   "lpt3",        "lpt4",        "lpt5",        "lpt6",        "lpt7",        "lpt8",
    "lpt9",   "com\xc2\xb9", "com\xc2\xb2", "com\xc2\xb3", "lpt\xc2\xb9", "lpt\xc2\xb2", "lpt\xc2\xb3",
    "conin$", "conout$",     "clock$"};

std::unexpected<error> damaged() { return fail("the package is damaged or was changed"); }

// The decrypted inner archive: a file that exists only through its handle (see
// osFile::createScratch), so no way out of the program, a kill included, leaves it behind.
class scratchSink : public sink {
 public:
  explicit scratchSink(osFile& f) : file(f) {}
  status write(std::span<const std::byte> data) override { return file.writeAll(data); }
  osFile& file;
};

result<osFile> createScratch(const std::string& folder) {
  std::array<std::byte, 8> random{};
  if (auto got = randomBytes(random); !got) return std::unexpected(got.error());
  return osFile::createScratch(joinPath(folder, ".collection-" + hexText(random)));
}

bool isSeparator(char c) { return c == '/' || c == pathSeparator(); }

std::string parentFolder(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
  if (cut == 0) return ".";
  if (cut == 1) return path.substr(0, 1);
  return path.substr(0, cut - 1);
}

// "out/" names the folder "out"; a root such as "/" or "C:\" stays as it is.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path;
}

bool deviceName(std::string_view part) {
  std::string stem = lower(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  return std::find(std::begin(deviceNames), std::end(deviceNames), stem) != std::end(deviceNames);
}

result<std::string> obtainPassword(const std::string& comment, const openConsole& console) {
  std::string secret = console.envSecret;
  if (secret.empty()) {
    bool sealedPackage = comment.find(sealedLinePrefix) != std::string::npos;
    std::fputs(sealedPackage ? "Private key: " : "Password: ", console.out);
    std::fflush(console.out);
    secret = readSecretLine(console.in);
  }
  secret = trimmed(secret);
  if (startsWith(secret, privateKeyPrefix)) return openPassword(comment, secret);
  return secret;
}

// The target folder, made new and held open before anything is asked, so nothing planted at
// its path while the person types can redirect the files.
result<osFolder> makeTarget(const std::string& target) {
  if (exists(target)) return fail(strf("%s exists already", target.c_str()));
  auto made = osFolder::createNew(target);
  if (made) return made;
  if (existsAlready(made.error())) return fail(strf("%s exists already", target.c_str()));
  if (made.error().notFound())
    return fail(
        strf("cannot make %s: the folder %s does not exist", target.c_str(), parentFolder(target).c_str()));
  return std::unexpected(made.error());
}

std::string inMB(uint64_t bytes) {
  return strf("%llu MB", (unsigned long long)((bytes + (1 << 20) - 1) >> 20));
}

status unpackInto(randomAccess& packageAccess, const std::string& comment, const std::string& target,
                  const osFolder& root, const openConsole& console, int& files) {
  auto inner = openInner(packageAccess, comment, parentFolder(target), console);
  if (!inner) return std::unexpected(inner.error());
  const zipReader* archive = &(*inner)->archive();

  // What the entries declare is known before anything is written: a package that would fill
  // the disk is refused whole, and the copy may never write more than it declared.
  bool windowsNames = pathSeparator() == '\\';
  std::vector<std::optional<std::vector<std::string>>> places;
  places.reserve(archive->entries().size());
  uint64_t declared = 0;
  for (const zipEntry& e : archive->entries()) {
    places.push_back(placeOf(e.name, windowsNames));
    if (places.back()) declared = saturatingAdd(declared, e.size);
  }
  int64_t free = root.freeSpace();
  if (free >= 0 && declared > static_cast<uint64_t>(free))
    return fail(strf("the package's files need %s, but %s has only %s free", inMB(declared).c_str(),
                     target.c_str(), inMB(static_cast<uint64_t>(free)).c_str()));
  writeBudget budget{declared};

  // The entries are read, inflated and checked a few chunks ahead on a thread of their own
  // while this one makes the folders and files and writes them.
  std::vector<size_t> wanted;
  for (size_t i = 0; i < places.size(); ++i)
    if (places[i]) wanted.push_back(i);
  ahead inflated(aheadChunks, copyBuffer);
  inflated.start([&](ahead::filler& fill) {
    for (size_t i : wanted) {
      auto reader = archive->openEntry(i);
      if (!reader) {
        fill.publish(i, 0, reader.error());
        continue;
      }
      for (;;) {
        auto buf = fill.buffer();
        if (!buf) return;
        readResult r = (*reader)->read(*buf);
        fill.publish(i, r.n, r.err);
        if (r.err) break;
      }
    }
  });

  for (size_t i : wanted) {
    const zipEntry& entry = archive->entries()[i];
    const auto& parts = *places[i];
    ahead::chunk c = inflated.next();
    if (c.finished || c.tag != i) return fail(validUTF8(entry.name) + ": the unpacking lost its place");
    // Each folder on the way is entered through the handle of the one before it.
    auto done = [&]() -> status {
      osFolder here;
      const osFolder* folder = &root;
      for (size_t k = 0; k + 1 < parts.size(); ++k) {
        auto next = folder->folder(parts[k]);
        if (!next) return std::unexpected(next.error());
        here = std::move(*next);
        folder = &here;
      }
      return extract(inflated, c, *folder, parts.back(), entry.modified, budget);
    }();
    if (!done) {
      // Another entry of the same cleaned name came first: this one is passed over, not the rest.
      if (existsAlready(done.error())) {
        std::fprintf(console.out, "Note: %s exists already, skipped\n",
                     printable(done.error().path.empty() ? entry.name : done.error().path).c_str());
        while (!c.ending && !c.finished) c = inflated.next();
        continue;
      }
      return fail(validUTF8(entry.name) + ": " + done.error().text());
    }
    ++files;
  }
  return {};
}

status unpack(const std::string& packagePath, const std::string& given, const openConsole& console,
              int& files) {
  auto package = osFile::openRead(packagePath);
  if (!package) return std::unexpected(package.error());
  if (given.empty()) return fail("the target folder has no name");
  std::string target = withoutTrailingSeparators(given);
  auto root = makeTarget(target);
  if (!root) return std::unexpected(root.error());
  // Ctrl+C at the prompt or while decrypting must not leave the new folder behind either.
  emptyFolderGuard interrupted(target);
  fileAccess packageAccess(*package);
  std::string comment = readComment(packageAccess);
  auto done = unpackInto(packageAccess, comment, target, *root, console, files);
  // A target that got nothing goes again, so a wrong password leaves no trace; one that holds
  // anything stays, and removing only an empty folder never takes what is not ours.
  if (!done && files == 0) (void)removeFolder(target);
  return done;
}
}  // namespace

result<std::unique_ptr<unsealedPackage>> openInner(randomAccess& package, const std::string& comment,
                                                   const std::string& scratchFolder,
                                                   const openConsole& console) {
  auto password = obtainPassword(comment, console);
  if (!password) return std::unexpected(password.error());

  auto scratchFile = createScratch(scratchFolder);
  if (!scratchFile) return std::unexpected(scratchFile.error());
  auto inner = std::unique_ptr<unsealedPackage>(new unsealedPackage(std::move(*scratchFile)));
  scratchSink scratch(inner->scratch);
  if (auto done = unseal(package, *password, scratch); !done) return std::unexpected(done.error());

  auto archive = zipReader::open(inner->access, openLimits);
  if (!archive) {
    const std::string& why = archive.error().msg;
    if (startsWith(why, "ZIP central directory too large") || startsWith(why, "ZIP archive with too many"))
      return fail("the package holds more entries than open takes: " + why);
    return damaged();
  }
  inner->reader.emplace(std::move(*archive));
  return inner;
}

std::string folderOf(const std::string& path) { return parentFolder(path); }

std::optional<std::vector<std::string>> placeOf(std::string_view name, bool windowsNames) {
  if (name.empty() || name.back() == '/' || name.back() == '\\') return std::nullopt;
  std::string cleaned = clean(name);
  std::vector<std::string> parts;
  for (size_t start = 0; start < cleaned.size();) {
    size_t slash = cleaned.find('/', start);
    if (slash == std::string::npos) slash = cleaned.size();
    std::string part = cleaned.substr(start, slash - start);
    if (!part.empty() && part != "." && part != "..") {
      if (windowsNames && deviceName(part)) part = "_" + part;
      parts.push_back(std::move(part));
    }
    start = slash + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::string printable(std::string_view text) {
  std::string valid = validUTF8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    auto c = static_cast<unsigned char>(valid[i]);
    auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      out += strf("\\x%02x", c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += strf("\\u%04x", next);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string readComment(randomAccess& file) {
  auto end = zip::findEnd(file, zip::afterComment::nothing);
  return end ? std::move(end->comment) : std::string();
}

std::string readComment(osFile& file) {
  fileAccess access(file);
  return readComment(access);
}

std::string defaultTarget(const std::string& package) {
  size_t dot = package.find_last_of('.');
  size_t slash = package.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return package;
  return package.substr(0, dot);
}

status extract(ahead& inflated, ahead::chunk& c, const osFolder& folder, const std::string& name,
               std::optional<std::chrono::system_clock::time_point> modified, writeBudget& budget) {
  // An entry that cannot be read at all (an unknown method, say) leaves no empty file behind.
  if (c.data.empty() && c.ending && !atEnd(c.ending)) return std::unexpected(*c.ending);
  auto out = folder.createFile(name);
  if (!out) return std::unexpected(out.error());
  for (;;) {
    if (c.data.size() > budget.left) return fail("the package writes more than its entries declare");
    budget.left -= c.data.size();
    if (!c.data.empty())
      if (auto done = out->writeAll(c.data); !done) return done;
    if (atEnd(c.ending)) break;
    if (c.ending) return std::unexpected(*c.ending);
    if (c.finished) return fail("the unpacking ended early");
    c = inflated.next();
  }
  using namespace std::chrono;
  if (modified && year_month_day{floor<days>(*modified)}.year() > year{1980}) (void)out->setTimes(*modified);
  return {};
}

int openCommand(const std::vector<std::string>& args, const openConsole& console) {
  auto failed = [&](const std::string& text) {
    std::fprintf(console.err, "Error: %s\n", printable(text).c_str());
    return 2;
  };
  if (args.empty()) return failed("usage: quillmor-collect open <file.zip> [folder]");
  std::string target = args.size() > 1 ? args[1] : defaultTarget(args[0]);
  int files = 0;
  try {
    if (auto done = unpack(args[0], target, console, files); !done) return failed(done.error().text());
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  std::fprintf(
      console.out,
      "%d files in %s\nStart with report.html. Do not open anything in samples/, it may be malware.\n", files,
      printable(withoutTrailingSeparators(target)).c_str());
  return 0;
}

int openCommand(const std::vector<std::string>& args) {
  openConsole console;
  console.envSecret = envVar("QUILLMOR_PASSWORD");
  return openCommand(args, console);
}
