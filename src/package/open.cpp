#include "package/open.h"

#include "base/entryname.h"
#include "base/text.h"
#include "package/crypto.h"
#include "package/jsonout.h"
#include "package/keys.h"
#include "package/randomaccess.h"
#include "package/unseal.h"
#include "package/zipformat.h"
#include "sys/console.h"
#include "sys/environment.h"

namespace {
constexpr size_t copyBuffer = 256 * 1024;

std::unexpected<error> damaged() { return fail("the package is damaged or was changed"); }

// The decrypted inner archive lives in a file beside the target folder, and is deleted
// on every way out, whatever happened.
class scratchFile : public sink {
 public:
  static result<scratchFile> create(const std::string& folder) {
    std::array<std::byte, 8> random{};
    if (auto got = randomBytes(random); !got) return std::unexpected(got.error());
    std::string path = joinPath(folder, ".collection-" + hexText(random));
    auto f = osFile::createNew(path);
    if (!f) return std::unexpected(f.error());
    return scratchFile(std::move(*f));
  }
  scratchFile(scratchFile&& o) noexcept = default;
  ~scratchFile() {
    if (file.path().empty()) return;
    std::string path = file.path();
    file.close();
    (void)removeFile(path);
  }
  status write(std::span<const std::byte> data) override { return file.writeAll(data); }
  osFile file;

 private:
  explicit scratchFile(osFile f) : file(std::move(f)) {}
};

std::string parentFolder(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

// The entry's place inside the target, or nothing when its name would leave the target.
std::optional<std::string> placeOf(const std::string& target, const std::string& name) {
  if (name.empty() || name.back() == '/') return std::nullopt;
  std::string cleaned = clean(name);
  if (cleaned.empty()) return std::nullopt;
  char sep = pathSeparator();
  for (char& c : cleaned)
    if (c == '/') c = sep;
  std::string joined = joinPath(target, cleaned);
  std::string inside = target;
  if (inside.empty() || inside.back() != sep) inside += sep;
  if (!startsWith(joined, inside)) return std::nullopt;
  return joined;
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

status unpack(const std::string& packagePath, const std::string& target, const openConsole& console,
              int& files) {
  auto package = osFile::openRead(packagePath);
  if (!package) return std::unexpected(package.error());
  if (exists(target)) return fail(strf("%s exists already", target.c_str()));
  fileAccess packageAccess(*package);
  std::string comment = readComment(packageAccess);
  auto password = obtainPassword(comment, console);
  if (!password) return std::unexpected(password.error());

  auto scratch = scratchFile::create(parentFolder(target));
  if (!scratch) return std::unexpected(scratch.error());
  if (auto done = unseal(packageAccess, *password, *scratch); !done) return done;

  fileAccess inner(scratch->file);
  auto archive = zipReader::open(inner);
  if (!archive) return damaged();
  std::string base = absolutePath(target);
  for (size_t i = 0; i < archive->entries().size(); ++i) {
    const std::string& name = archive->entries()[i].name;
    auto place = placeOf(base, name);
    if (!place) continue;
    if (auto done = extract(*archive, i, *place); !done)
      return fail(validUTF8(name) + ": " + done.error().text());
    ++files;
  }
  return {};
}
}  // namespace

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

status extract(const zipReader& archive, size_t index, const std::string& path) {
  auto reader = archive.openEntry(index);
  if (!reader) return std::unexpected(reader.error());
  std::string folder = parentFolder(path);
  if (auto made = makeFolders(folder); !made) return made;
  auto out = osFile::createNew(path);
  if (!out) return std::unexpected(out.error());
  std::vector<std::byte> buf(copyBuffer);
  for (;;) {
    readResult r = (*reader)->read(buf);
    if (r.n > 0)
      if (auto done = out->writeAll(std::span(buf).first(r.n)); !done) return done;
    if (atEnd(r.err)) break;
    if (r.err) return std::unexpected(*r.err);
  }
  const auto& modified = archive.entries()[index].modified;
  using namespace std::chrono;
  if (modified && year_month_day{floor<days>(*modified)}.year() > year{1980}) (void)out->setTimes(*modified);
  return {};
}

int openCommand(const std::vector<std::string>& args, const openConsole& console) {
  auto failed = [&](const std::string& text) {
    std::fprintf(console.err, "Error: %s\n", text.c_str());
    return 2;
  };
  if (args.empty()) return failed("usage: quillmor-collect open <file.zip> [folder]");
  std::string target = args.size() > 1 ? args[1] : defaultTarget(args[0]);
  int files = 0;
  if (auto done = unpack(args[0], target, console, files); !done) return failed(done.error().text());
  std::fprintf(
      console.out,
      "%d files in %s\nStart with report.html. Do not open anything in samples/, it may be malware.\n", files,
      target.c_str());
  return 0;
}

int openCommand(const std::vector<std::string>& args) {
  openConsole console;
  console.envSecret = envVar("QUILLMOR_PASSWORD");
  return openCommand(args, console);
}
