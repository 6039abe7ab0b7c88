#include "app/start.h"

#include <vector>

#include "app/collect.h"
#include "app/console.h"
#include "app/flags.h"
#include "app/leadscommand.h"
#include "app/notices.h"
#include "app/timelinecommand.h"
#include "app/usage.h"
#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "package/keys.h"
#include "package/open.h"

commands programCommands() {
  return commands{.collect = [](options o) { return collect(o); },
                  .open = [](const std::vector<std::string>& args) { return openCommand(args); },
                  .keygen = keygenCommand,
                  .pause = [](options o) { pause(o); },
                  .leads = [](const std::vector<std::string>& args) { return leadsCommand(args); },
                  .timeline = [](const std::vector<std::string>& args) { return timelineCommand(args); }};
}

int keygenCommand(std::FILE* out, std::FILE* err) {
  auto pair = newKeyPair();
  if (!pair) {
    std::fprintf(err, "Error: %s\n", pair.error().text().c_str());
    return 2;
  }
  std::fprintf(
      out,
      "Public key, give it to whoever runs Quillmor Collect:\n  %s\n\n"
      "Private key, keep it in your password manager and never put it on the machine you examine:\n  %s\n",
      pair->pub.c_str(), pair->key.c_str());
  return 0;
}

int start() {
  limitProcess();
  rawOutput();
  // A fixed pattern that does not compile is our own mistake: better no run than a run
  // whose rules silently never match.
  if (auto compiled = compileFixedPatterns(); !compiled) {
    std::fprintf(stderr, "Error: %s\n", compiled.error().text().c_str());
    return 2;
  }
  std::vector<std::string> args = processArgs();
  std::span<const std::string> afterPath(args);
  if (!afterPath.empty()) afterPath = afterPath.subspan(1);
  return start(afterPath, stdout, stderr, programCommands());
}

// The options in the order of their declaration; -elevated is set only by the
// elevation restart and so is missing from the usage text.
static flagSet optionTable(options& o) {
  flagSet flags;
  flags.text("out", o.out);
  flags.text("recipient", o.recipient);
  flags.text("case", o.caseName);
  flags.integer("days", o.days);
  flags.integer("max", o.maxMB);
  flags.boolean("quick", o.quick);
  flags.boolean("full", o.full);
  flags.boolean("no-samples", o.noSamples);
  flags.boolean("yes", o.yes);
  flags.boolean("elevated", o.elevated);
  return flags;
}

std::vector<std::string> elevatedArgs(std::span<const std::string> args) {
  options o;
  flagSet flags = optionTable(o);
  auto parsed = flags.parse(args);
  // A command line that does not parse never starts a run; in front, the option is taken anyway.
  size_t at = parsed ? parsed->optionArgs : 0;
  std::vector<std::string> elevated(args.begin(), args.end());
  elevated.insert(elevated.begin() + static_cast<std::ptrdiff_t>(at), "-elevated");
  return elevated;
}

int start(std::span<const std::string> args, std::FILE* out, std::FILE* err, const commands& run) {
  if (!args.empty()) {
    const std::string& command = args[0];
    if (command == "help") {
      std::fputs(usageText().c_str(), out);
      return 0;
    }
    if (command == "version") {
      std::fputs(versionLine().c_str(), out);
      return 0;
    }
    if (command == "licenses") {
      std::string_view text = noticesText();
      std::fwrite(text.data(), 1, text.size(), out);
      return 0;
    }
    if (command == "open") return run.open(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "keygen") return run.keygen(out, err);
    if (command == "leads") return run.leads(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "timeline") return run.timeline(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  // A package dropped on the program's icon.
  if (args.size() == 1 && endsWith(lower(args[0]), ".zip")) {
    int status = run.open({args[0]});
    run.pause(options{});
    return status;
  }

  options o;
  flagSet flags = optionTable(o);
  auto parsed = flags.parse(args);
  if (parsed && parsed->help) {
    std::fputs(usageText().c_str(), out);
    return 0;
  }
  if (!parsed || !parsed->rest.empty()) {
    std::string problem = parsed ? "unknown argument " + parsed->rest.front() : parsed.error().text();
    std::fprintf(err, "%s\n\n%s", problem.c_str(), usageText().c_str());
    return 2;
  }
  if (o.days < 1 || o.days > 3650 || o.maxMB < 10) {
    std::fputs("Error: -days is 1 to 3650 and -max is at least 10\n", err);
    return 2;
  }
  return run.collect(o);
}
