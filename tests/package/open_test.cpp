#include "package/open.h"

#include <gtest/gtest.h>

#include "kit/package.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/craftedzip.h"
#include "package/keys.h"

namespace {

struct outcome {
  int status;
  std::string out, err;
};

// Runs open with the secret given as typed input, or through the environment.
outcome runOpen(const std::vector<std::string>& args, const std::string& typed, const std::string& env = {}) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(typed.c_str(), in);
  std::rewind(in);
  int status = openCommand(args, openConsole{in, out, err, env});
  auto text = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  };
  std::fclose(in);
  return {status, text(out), text(err)};
}

std::string slurp(const std::string& path) {
  auto b = readWhole(path);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

void flipByte(const std::string& path, int64_t offset) {
  auto bytes = readWhole(path);
  bytes[static_cast<size_t>(offset)] ^= std::byte{1};
  ASSERT_TRUE(writeSmallFile(path, bytes).has_value());
}

void cutTo(const std::string& path, size_t size) {
  auto bytes = readWhole(path);
  bytes.resize(size);
  ASSERT_TRUE(writeSmallFile(path, bytes).has_value());
}

// Nothing but the package (and what the test put there) may remain in the folder.
std::vector<std::string> leftovers(const scratchFolder& dir) { return listFolder(dir.path()).value(); }

// Opens a package whose inner archive is exactly `inner`, into target.
outcome openCrafted(const scratchFolder& dir, std::span<const std::byte> inner, const std::string& target) {
  std::string pkg = dir.file("crafted.zip");
  (void)removeFile(pkg);
  sealBytes(pkg, inner, password);
  return runOpen({pkg, target}, "", password);
}

bool hasControlBytes(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return true;
  }
  return false;
}
}  // namespace

TEST(Open, UnpacksIntoANewFolderAndKeepsHostileNamesInside) {
  scratchFolder dir;
  std::string pkg = dir.file("evidence-PC.zip");
  makePackage(pkg,
              {{"report.html", "<p>hi</p>", {}},
               {"logs/app.log", logText(200000), at(std::chrono::year{2024} / 5 / 1, std::chrono::hours(9))},
               {"../../x", "climbed", {}},
               {"C:\\x", "drive", {}},
               {"folder/", "", {}}});
  auto r = runOpen({pkg}, std::string(password) + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string target = dir.file("evidence-PC");
  EXPECT_EQ(r.out, "Password: 4 files in " + target +
                       "\nStart with report.html. Do not open anything in samples/, it may be malware.\n");
  EXPECT_EQ(slurp(joinPath(target, "report.html")), "<p>hi</p>");
  EXPECT_EQ(slurp(joinPath(joinPath(target, "logs"), "app.log")), logText(200000));
  EXPECT_EQ(slurp(joinPath(target, "x")), "climbed");
  EXPECT_EQ(slurp(joinPath(joinPath(target, "C_"), "x")), "drive");
  EXPECT_EQ(statPath(joinPath(joinPath(target, "logs"), "app.log"))->modified,
            at(std::chrono::year{2024} / 5 / 1, std::chrono::hours(9)));
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"evidence-PC", "evidence-PC.zip"}));

  auto again = runOpen({pkg}, std::string(password) + "\n");
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.err, "Error: " + target + " exists already\n");
}

TEST(Open, RefusesWhatIsNoIntactPackage) {
  scratchFolder dir;
  std::string good = dir.file("good.zip");
  makePackage(good, {{"a.txt", logText(5000), {}}});
  const int64_t size = static_cast<int64_t>(readWhole(good).size());
  const std::string notPackage = "Error: this is not a package of this program\n";
  const std::string damaged = "Error: the package is damaged or was changed\n";
  struct {
    std::string what;
    std::function<void(const std::string&)> harm;
    std::string err;
  } cases[] = {
      {"plain text",
       [](const std::string& p) { ASSERT_TRUE(writeSmallFile(p, asBytes("hello")).has_value()); },
       notPackage},
      {"cut in the header", [](const std::string& p) { cutTo(p, 20); }, notPackage},
      {"cut in the extra field", [](const std::string& p) { cutTo(p, 50); }, damaged},
      {"cut in the salt", [](const std::string& p) { cutTo(p, 80); }, damaged},
      {"cut in the data", [&](const std::string& p) { cutTo(p, static_cast<size_t>(size / 2)); }, damaged},
      {"cut in the code", [&](const std::string& p) { cutTo(p, static_cast<size_t>(size - 283)); }, damaged},
      {"cut in the directory", [&](const std::string& p) { cutTo(p, static_cast<size_t>(size - 210)); },
       damaged},
      {"cut in the comment", [&](const std::string& p) { cutTo(p, static_cast<size_t>(size - 1)); }, damaged},
      {"method changed", [](const std::string& p) { flipByte(p, 8); }, notPackage},
      {"zip64 field moved", [](const std::string& p) { flipByte(p, 44); }, notPackage},
      {"data byte changed", [](const std::string& p) { flipByte(p, 100); }, damaged},
      {"code changed", [&](const std::string& p) { flipByte(p, size - 288 + 3); }, damaged},
      {"end record changed", [&](const std::string& p) { flipByte(p, size - 81 - 22); }, damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pkg = dir.file("case.zip");
    ASSERT_TRUE(writeSmallFile(pkg, readWhole(good)).has_value());
    c.harm(pkg);
    auto r = runOpen({pkg, dir.file("out")}, "", password);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"case.zip", "good.zip"}));
    ASSERT_TRUE(removeFile(pkg).has_value());
    (void)removeTree(dir.file("out"));
  }
}

TEST(Open, PasswordsAndKeys) {
  scratchFolder dir;
  auto pair = newKeyPair().value();
  auto other = newKeyPair().value();
  auto pub = parsePub(pair.pub).value();
  std::string sealedPkg = dir.file("sealed.zip");
  std::string line = sealPassword(password, pub).value();
  makePackage(sealedPkg, {{"a.txt", "A", {}}}, password, std::string(note) + "\n" + line);
  std::string plainPkg = dir.file("plain.zip");
  makePackage(plainPkg, {{"a.txt", "A", {}}});

  struct {
    std::string what, pkg, typed, env;
    int status;
    std::string outStart, err;
  } cases[] = {
      {"typed key", sealedPkg, "  " + pair.key + " \n", "", 0, "Private key: 1 files", ""},
      {"key in the variable", sealedPkg, "", pair.key, 0, "1 files", ""},
      {"password in the variable", sealedPkg, "", password, 0, "1 files", ""},
      {"another key", sealedPkg, other.key + "\n", "", 2,
       "Private key: ", "Error: this package was made for another key\n"},
      {"key for a password package", plainPkg, pair.key + "\n", "", 2,
       "Password: ", "Error: this package was not made for a key, it needs its password\n"},
      {"wrong password", plainPkg, "correct horse batterz\n", "", 2, "Password: ", ""},
      {"no input at all", plainPkg, "", "", 2, "Password: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target = dir.file("out");
    auto r = runOpen({c.pkg, target}, c.typed, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(startsWith(r.out, c.outStart)) << r.out;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.status != 0) {
      EXPECT_FALSE(exists(target));
    }
    (void)removeTree(target);
  }
}

TEST(Open, WrongPasswordMessageAndTargets) {
  scratchFolder dir;
  std::string pkg = dir.file("plain.zip");
  makePackage(pkg, {{"a.txt", "A", {}}});
  // A one-character slip is caught by the verification value in all but 1 of 65536 cases.
  auto r = runOpen({pkg, dir.file("out")}, "", "correct horse batterz");
  EXPECT_TRUE(r.err == "Error: the password is wrong\n" ||
              r.err == "Error: the package is damaged or was changed\n")
      << r.err;
  EXPECT_EQ(runOpen({}, "").err, "Error: usage: quillmor-collect open <file.zip> [folder]\n");
  EXPECT_EQ(defaultTarget("C:\\cases\\Evidence-PC.ZIP"), "C:\\cases\\Evidence-PC");
  EXPECT_EQ(defaultTarget("/cases/v1.2/package"), "/cases/v1.2/package");
  EXPECT_EQ(defaultTarget("package"), "package");

  std::string bare = dir.file("package");
  ASSERT_TRUE(renameFile(pkg, bare).has_value());
  EXPECT_EQ(runOpen({bare}, "", password).err, "Error: " + bare + " exists already\n");
  EXPECT_EQ(runOpen({dir.file("missing.zip")}, "", password).status, 2);
}

TEST(Open, CommentIsFoundFromTheEnd) {
  scratchFolder dir;
  struct {
    std::string comment;
  } cases[] = {{""}, {note}, {std::string(60000, 'c')}, {"PK\x05\x06 inside the comment"}};
  for (const auto& c : cases) {
    std::string pkg = dir.file("c.zip");
    makePackage(pkg, {{"a.txt", "A", {}}}, password, c.comment);
    auto f = osFile::openRead(pkg);
    EXPECT_EQ(readComment(*f), c.comment);
    f->close();
    ASSERT_TRUE(removeFile(pkg).has_value());
  }
}

TEST(OpenHostile, NamesReachTheTerminalWithControlCharactersEscaped) {
  scratchFolder dir;
  // A window title, a bell, a line rewrite and a C1 control sequence introducer in one name;
  // the wrong CRC-32 makes open print it.
  std::string name =
      "\x1b]0;owned\x07x\r\n\xc2\x9b"
      "2J.txt";
  auto r = openCrafted(dir, craftedZip({{name, "data", {}, 1234}}), dir.file("out"));
  EXPECT_EQ(r.status, 2);
  ASSERT_TRUE(endsWith(r.err, "\n"));
  EXPECT_FALSE(hasControlBytes(std::string_view(r.err).substr(0, r.err.size() - 1))) << r.err;
  EXPECT_TRUE(startsWith(r.err, "Error: \\x1b]0;owned\\x07x\\x0d\\x0a\\u009b2J.txt: ")) << r.err;

  struct {
    std::string text, shown;
  } cases[] = {
      {"plain é", "plain é"},
      {"\x1b[2J", "\\x1b[2J"},
      {"tab\there\x7f", "tab\\x09here\\x7f"},
      {"\xc2\x85next \xc2\xa0kept", "\\u0085next \xc2\xa0kept"},
      {"bad \xff byte", "bad ? byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

TEST(OpenHostile, TargetsWithoutNameWithSeparatorOrWithoutParent) {
  scratchFolder dir;
  std::string pkg = dir.file("p.zip");
  makePackage(pkg, {{"a.txt", "A", {}}});
  auto empty = runOpen({pkg, ""}, "", password);
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "Error: the target folder has no name\n");
  EXPECT_FALSE(exists("a.txt"));

  auto slash = runOpen({pkg, dir.file("out") + "/"}, "", password);
  EXPECT_EQ(slash.status, 0) << slash.err;
  EXPECT_EQ(slurp(joinPath(dir.file("out"), "a.txt")), "A");

  std::string orphan = joinPath(dir.file("missing"), "out");
  auto noParent = runOpen({pkg, orphan}, "", password);
  EXPECT_EQ(noParent.status, 2);
  EXPECT_EQ(noParent.err,
            "Error: cannot make " + orphan + ": the folder " + dir.file("missing") + " does not exist\n");
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"out", "p.zip"}));
}

TEST(OpenHostile, WhatWouldNotFitIsRefusedBeforeAnythingIsWritten) {
  scratchFolder dir;
  // 1 byte of data that claims to be 1 EiB: no disk holds it, so nothing is written at all.
  auto r = openCrafted(dir, craftedZip({{"a.txt", "A", {}, {}}, {"bomb.bin", "x", uint64_t{1} << 60, {}}}),
                       dir.file("out"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(startsWith(
      r.err, "Error: the package's files need 1099511627777 MB, but " + dir.file("out") + " has only "))
      << r.err;
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"crafted.zip"}));
}

TEST(OpenHostile, ADirectoryOfTooManyRecordsIsRefused) {
  scratchFolder dir;
  auto r = openCrafted(dir, craftedZip({{"a.txt", "A", {}, {}}}, openLimits.records), dir.file("out"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "Error: the package holds more entries than open takes: ZIP archive with too many entries (200001)\n");
  EXPECT_EQ(leftovers(dir), (std::vector<std::string>{"crafted.zip"}));
}

TEST(OpenHostile, ANameThatIsTakenIsPassedOverAndTheRestUnpacked) {
  scratchFolder dir;
  std::string target = dir.file("out");
  auto r = openCrafted(dir,
                       craftedZip({{"a.txt", "first", {}, {}},
                                   {"a.txt", "second", {}, {}},
                                   {"x", "a file", {}, {}},
                                   {"x/y.txt", "under a file", {}, {}},
                                   {"b.txt", "last", {}, {}}}),
                       target);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Note: " + joinPath(target, "a.txt") + " exists already, skipped\nNote: " +
                       joinPath(target, "x") + " exists already, skipped\n3 files in " + target +
                       "\nStart with report.html. Do not open anything in samples/, it may be malware.\n");
  EXPECT_EQ(slurp(joinPath(target, "a.txt")), "first");
  EXPECT_EQ(slurp(joinPath(target, "b.txt")), "last");
}

// The entries are read ahead of the writing: an entry that fails its check still ends the
// command at that entry, with what came before it on the disk and nothing of what follows.
TEST(OpenHostile, AnEntryThatFailsItsCheckEndsTheUnpackingThere) {
  scratchFolder dir;
  std::string target = dir.file("out");
  const std::string big = logText(1'000'000);
  auto r = openCrafted(dir,
                       craftedZip({{"a.txt", big, {}, {}},
                                   {"b.txt", big, {}, crcOf(big) ^ 1},
                                   {"c.txt", "after", {}, {}},
                                   {"d.txt", big, {}, {}}}),
                       target);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Error: b.txt: damaged ZIP archive: \"b.txt\" fails its CRC-32 check\n");
  EXPECT_EQ(slurp(joinPath(target, "a.txt")), big);
  EXPECT_EQ(slurp(joinPath(target, "b.txt")), big);  // written before its check came
  EXPECT_FALSE(exists(joinPath(target, "c.txt")));
  EXPECT_FALSE(exists(joinPath(target, "d.txt")));
}

TEST(OpenHostile, PlacesKeepEveryNameInsideAndAwayFromWindowsDevices) {
  using parts = std::vector<std::string>;
  struct {
    std::string name;
    bool windows;
    std::optional<parts> place;
  } cases[] = {
      {"NUL", true, parts{"_NUL"}},
      {"con.txt", true, parts{"_con.txt"}},
      {"logs/Aux/x", true, parts{"logs", "_Aux", "x"}},
      {"COM1.tar.gz", true, parts{"_COM1.tar.gz"}},
      {"lpt9", true, parts{"_lpt9"}},
      {"com10", true, parts{"com10"}},
      {"null.txt", true, parts{"null.txt"}},
      {"nul", false, parts{"nul"}},
      {"../../x", false, parts{"x"}},
      {"C:\\x", true, parts{"C_", "x"}},
      {"folder/", true, std::nullopt},
      {"..", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(placeOf(c.name, c.windows), c.place) << c.name;
}
