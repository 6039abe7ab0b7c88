#include "app/start.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/tempfile.h"

namespace {

// A literal copy, so that a change to the usage text has to be made twice on purpose.
const std::string usage =
    "quillmor-collect gathers evidence from a machine that may be infected.\n"
    "\n"
    "  quillmor-collect [options]            collect and write one encrypted ZIP file\n"
    "  quillmor-collect open <file.zip>      check and unpack a collection (on your own computer)\n"
    "  quillmor-collect keygen               make a key pair for -recipient\n"
    "  quillmor-collect leads <file>...      the leads in event log files, folders of them or packages\n"
    "  quillmor-collect timeline <zip>...    the packages' timeline for Timesketch (-o FILE, --csv)\n"
    "  quillmor-collect licenses             the licences of this program and of the libraries in it\n"
    "\n"
    "Run it as root or administrator. Without those rights it still works, but sees much less.\n"
    "\n"
    "Options\n"
    "  -out <folder>        where the file is written (default: the folder of this program, such as your USB "
    "stick)\n"
    "  -case <name>         a name for the case, used in the file name\n"
    "  -days <n>            how far back recent files and system journals go (default 30)\n"
    "  -quick               about a minute: no file timeline, no package check, smaller logs\n"
    "  -full                also system registry files, and the larger Windows artefacts (Windows only)\n"
    "  -no-samples          do not copy suspicious files, only their hashes\n"
    "  -max <MB>            stop after this much data before compression (default 4096)\n"
    "  -recipient <key>     encrypt to a public key. No password is shown, only the private key opens the "
    "file.\n"
    "  -yes                 no questions and no waiting at the end, for remote use\n"
    "\n"
    "The password can be set with the environment variable QUILLMOR_PASSWORD (at least 12 characters).\n"
    "Guide: " QUILLMOR_GUIDE_URL
    "\n"
    "Open a package in the browser: " QUILLMOR_VIEWER_URL "\n";

const int collected = 7;  // what the stand-in collection returns, so a pass-through shows

std::string refused(const std::string& problem) { return problem + "\n\n" + usage; }
const std::string badRange = "Error: -days is 1 to 3650 and -max is at least 10\n";

struct startCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::optional<options> collects;  // the options the run must be handed, when one starts
};

const std::vector<startCase> startCases = {
    {{}, collected, "", "", options{}},
    {{"help"}, 0, usage, ""},
    {{"-h"}, 0, usage, ""},
    {{"-help"}, 0, usage, ""},
    {{"--help"}, 0, usage, ""},
    {{"--h"}, 0, usage, ""},
    {{"-help=1"}, 0, usage, ""},
    {{"-quick", "-h"}, 0, usage, ""},
    {{"version"}, 0, "quillmor-collect " QUILLMOR_VERSION "\n", ""},
    {{"HELP"}, 2, "", refused("unknown argument HELP")},
    {{"Version"}, 2, "", refused("unknown argument Version")},
    {{"-quick", "help"}, 2, "", refused("unknown argument help")},
    {{"-quick", "extra", "-full"}, 2, "", refused("unknown argument extra")},
    {{"a.zip", "-yes"}, 2, "", refused("unknown argument a.zip")},
    {{"-"}, 2, "", refused("unknown argument -")},
    {{"--", "-quick"}, 2, "", refused("unknown argument -quick")},
    {{"-quick", "--"}, collected, "", "", options{.quick = true}},
    {{"-yes", "false"}, 2, "", refused("unknown argument false")},

    {{"-bogus"}, 2, "", refused("flag provided but not defined: -bogus")},
    {{"--bogus=1"}, 2, "", refused("flag provided but not defined: -bogus")},
    {{"-Quick"}, 2, "", refused("flag provided but not defined: -Quick")},
    {{"---x"}, 2, "", refused("bad flag syntax: ---x")},
    {{"-=x"}, 2, "", refused("bad flag syntax: -=x")},
    {{"--=x"}, 2, "", refused("bad flag syntax: --=x")},
    {{"-days"}, 2, "", refused("flag needs an argument: -days")},
    {{"-quick", "-out"}, 2, "", refused("flag needs an argument: -out")},
    {{"-yes=maybe"}, 2, "", refused("invalid boolean value \"maybe\" for -yes: parse error")},
    {{"-yes="}, 2, "", refused("invalid boolean value \"\" for -yes: parse error")},
    {{"-days="}, 2, "", refused("invalid value \"\" for flag -days: parse error")},
    {{"-days", "ten"}, 2, "", refused("invalid value \"ten\" for flag -days: parse error")},
    {{"-days=1=2"}, 2, "", refused("invalid value \"1=2\" for flag -days: parse error")},
    {{"-days", "a\"b"}, 2, "", refused("invalid value \"a\\\"b\" for flag -days: parse error")},
    {{"-days", "0x"}, 2, "", refused("invalid value \"0x\" for flag -days: parse error")},
    {{"-days", "08"}, 2, "", refused("invalid value \"08\" for flag -days: parse error")},
    {{"-max", "9223372036854775808"},
     2,
     "",
     refused("invalid value \"9223372036854775808\" for flag -max: value out of range")},

    {{"-days", "0"}, 2, "", badRange},
    {{"-days", "3651"}, 2, "", badRange},
    {{"-max", "9"}, 2, "", badRange},
    {{"-days", "-5"}, 2, "", badRange},
    {{"-days", "3650", "-max", "10"}, collected, "", "", options{.days = 3650, .maxMB = 10}},
    {{"-days", "1"}, collected, "", "", options{.days = 1}},
    {{"-days=0x1e"}, collected, "", "", options{.days = 30}},
    {{"-days", "0o17"}, collected, "", "", options{.days = 15}},
    {{"-days", "017"}, collected, "", "", options{.days = 15}},
    {{"-days=0b101"}, collected, "", "", options{.days = 5}},
    {{"-days", "1_0"}, collected, "", "", options{.days = 10}},
    {{"-days", "5", "-days", "6"}, collected, "", "", options{.days = 6}},
    {{"-max=9223372036854775807"}, collected, "", "", options{.maxMB = 9223372036854775807}},

    {{"-out", "C:\\my cases", "--case=a b", "-recipient", "-quick"},
     collected,
     "",
     "",
     options{.out = "C:\\my cases", .recipient = "-quick", .caseName = "a b"}},
    {{"-out="}, collected, "", "", options{}},
    {{"-quick", "--full", "-no-samples", "-yes", "-elevated"},
     collected,
     "",
     "",
     options{.quick = true, .full = true, .noSamples = true, .yes = true, .elevated = true}},
    {{"-quick=T", "-full=1", "-no-samples=True", "-yes=TRUE", "-elevated=t"},
     collected,
     "",
     "",
     options{.quick = true, .full = true, .noSamples = true, .yes = true, .elevated = true}},
    {{"-quick", "-quick=false", "-full=0", "-yes=F", "-elevated=FALSE"}, collected, "", "", options{}},
};

std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "]";
  return text.empty() ? "(none)" : text;
}

void expectSame(const options& got, const options& want) {
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.recipient, want.recipient);
  EXPECT_EQ(got.caseName, want.caseName);
  EXPECT_EQ(got.days, want.days);
  EXPECT_EQ(got.maxMB, want.maxMB);
  EXPECT_EQ(got.quick, want.quick);
  EXPECT_EQ(got.full, want.full);
  EXPECT_EQ(got.noSamples, want.noSamples);
  EXPECT_EQ(got.yes, want.yes);
  EXPECT_EQ(got.elevated, want.elevated);
}

TEST(start, answersEachCommandLine) {
  for (const startCase& c : startCases) {
    SCOPED_TRACE(describe(c.args));
    tempFile out, err;
    std::optional<options> handed;
    commands stand{.collect = [&](options o) {
      handed = o;
      return collected;
    }};
    EXPECT_EQ(start(c.args, out.get(), err.get(), stand), c.status);
    EXPECT_EQ(out.contents(), c.out);
    EXPECT_EQ(err.contents(), c.err);
    ASSERT_EQ(handed.has_value(), c.collects.has_value());
    if (handed) expectSame(*handed, *c.collects);
  }
}

}  // namespace

namespace {

TEST(start, dispatchesOpenKeygenAndADroppedPackage) {
  struct {
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> opens;  // what open is handed
    bool pauses, makesKeys;
  } cases[] = {
      {{"open", "p.zip", "out"}, std::vector<std::string>{"p.zip", "out"}, false, false},
      {{"open"}, std::vector<std::string>{}, false, false},
      {{"C:\\cases\\Evidence-PC.ZIP"}, std::vector<std::string>{"C:\\cases\\Evidence-PC.ZIP"}, true, false},
      {{"keygen"}, std::nullopt, false, true},
      {{"keygen", "extra"}, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    tempFile out, err;
    std::optional<std::vector<std::string>> opened;
    bool paused = false, keys = false;
    commands stand{.collect = [](options) { return collected; },
                   .open =
                       [&](const std::vector<std::string>& a) {
                         opened = a;
                         return 5;
                       },
                   .keygen =
                       [&](std::FILE*, std::FILE*) {
                         keys = true;
                         return 0;
                       },
                   .pause = [&](options o) { paused = !o.yes && o.days == 30; }};
    int status = start(c.args, out.get(), err.get(), stand);
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(paused, c.pauses);
    EXPECT_EQ(keys, c.makesKeys);
    EXPECT_EQ(status, c.opens ? 5 : 0);
  }
}

// The elevated copy must read the options of the first one, and -elevated with them: after
// a "--" the parser has stopped and would refuse it as an unknown argument.
TEST(start, theElevatedCopyGetsTheSameOptionsAndElevated) {
  struct {
    std::vector<std::string> args, elevated;
  } cases[] = {
      {{}, {"-elevated"}},
      {{"-quick", "-days", "7"}, {"-quick", "-days", "7", "-elevated"}},
      {{"--"}, {"-elevated", "--"}},
      {{"-quick", "--"}, {"-quick", "-elevated", "--"}},
      {{"-out", "--"}, {"-out", "--", "-elevated"}},
      {{"-out", "--", "--"}, {"-out", "--", "-elevated", "--"}},
      {{"-case=--", "-full", "--"}, {"-case=--", "-full", "-elevated", "--"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    std::vector<std::string> elevated = elevatedArgs(c.args);
    EXPECT_EQ(elevated, c.elevated);
    std::optional<options> first, copy;
    tempFile out, err;
    EXPECT_EQ(start(c.args, out.get(), err.get(),
                    commands{.collect =
                                 [&](options o) {
                                   first = o;
                                   return collected;
                                 }}),
              collected);
    EXPECT_EQ(start(elevated, out.get(), err.get(),
                    commands{.collect =
                                 [&](options o) {
                                   copy = o;
                                   return collected;
                                 }}),
              collected);
    EXPECT_EQ(err.contents(), "");
    ASSERT_TRUE(first && copy);
    EXPECT_FALSE(first->elevated);
    options want = *first;
    want.elevated = true;
    expectSame(*copy, want);
  }
}

TEST(start, handsLeadsAndTimelineTheirArguments) {
  struct {
    std::vector<std::string> args;
    std::string command;  // which one is called; empty: a collection
    std::vector<std::string> handed;
  } cases[] = {
      {{"leads", "p.zip", "Security.evtx", "logs"}, "leads", {"p.zip", "Security.evtx", "logs"}},
      {{"leads"}, "leads", {}},
      {{"leads", "-quick"}, "leads", {"-quick"}},
      {{"-quick", "leads"}, "", {}},
      {{"timeline", "-o", "all.jsonl", "--csv", "a.zip", "b.zip"},
       "timeline",
       {"-o", "all.jsonl", "--csv", "a.zip", "b.zip"}},
      {{"timeline"}, "timeline", {}},
      {{"-yes", "timeline"}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    tempFile out, err;
    std::string called;
    std::vector<std::string> handed;
    auto stand = [&](const char* name) {
      return [&called, &handed, name](const std::vector<std::string>& a) {
        called = name;
        handed = a;
        return 3;
      };
    };
    commands run{
        .collect = [](options) { return collected; }, .leads = stand("leads"), .timeline = stand("timeline")};
    int status = start(c.args, out.get(), err.get(), run);
    EXPECT_EQ(called, c.command);
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(status, c.command.empty() ? 2 : 3);
  }
}

TEST(start, keygenPrintsBothKeysInFiveLines) {
  tempFile out, err;
  EXPECT_EQ(keygenCommand(out.get(), err.get()), 0);
  std::string text = out.contents();
  const std::string head = "Public key, give it to whoever runs Quillmor Collect:\n  quillmor-pub-";
  ASSERT_EQ(text.substr(0, head.size()), head);
  size_t pubEnd = text.find('\n', head.size());
  EXPECT_EQ(pubEnd - head.size(), 43u);
  const std::string middle =
      "\n\nPrivate key, keep it in your password manager and never put it on the machine you examine:\n  "
      "quillmor-key-";
  ASSERT_EQ(text.substr(pubEnd, middle.size()), middle);
  EXPECT_EQ(text.size(), pubEnd + middle.size() + 43 + 1);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(err.contents(), "");
}

}  // namespace
