#include "collect/cmd.h"

#include "base/limited.h"
#include "base/stamp.h"
#include "base/text.h"
#include "base/toutf8.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/process.h"
#include "win/paths.h"

using namespace std::chrono;

static error ours(std::string text) { return fail(std::move(text)).error(); }

captured runCaptured(const std::string& path, const std::vector<std::string>& args, nanoseconds limit,
                     anyStop stop, const std::string& name, nanoseconds pipeGrace) {
  limited kept(cmdKeep);
  programRun what{path, args, cleanEnv(), deadlineAfter(limit), std::move(stop), pipeGrace};
  auto end = runProgram(what, [&kept](std::span<const std::byte> piece) { kept.Write(piece); });
  captured got{kept.take(), std::nullopt};
  if (!end) {
    got.err = end.error();
  } else if (end->by == endedBy::deadline) {
    std::string called = name.empty() ? path : name;
    got.err = ours(strf("%s did not finish in %s", called.c_str(), durationText(limit).c_str()));
  } else if (end->by == endedBy::stop) {
    got.err = ours("stopped");
  } else if (end->exitCode != 0) {
    got.err = ours(strf("exit status %lld", static_cast<long long>(end->exitCode)));
  }
  return got;
}

captured cmd(step& s, nanoseconds limit, const std::string& program, const std::vector<std::string>& args) {
  auto path = findProgram(program);
  if (!path) return {{}, path.error()};
  // The program is ended as soon as the step is told to stop, or the whole run.
  return runCaptured(*path, args, limit, {s.token(), s.r.stopAll.get_token()}, program);
}

std::string keepOutput(step& s, const std::string& name, const std::string& program,
                       const std::vector<std::string>& args, const captured& got) {
  if (got.err && isNotFoundProgram(*got.err)) return {};
  if (got.err && got.output.empty()) {
    s.warn("%s: %s", program.c_str(), got.err->text().c_str());
    return {};
  }
  std::string text = toUTF8(got.output);
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) joined += (i > 0 ? " " : "") + args[i];
  std::string header =
      strf("# %s %s\n# %s\n", program.c_str(), joined.c_str(), stamp(system_clock::now()).c_str());
  status stored = s.r.b ? s.r.b->bytes(name, header + text) : fail("no package is open");
  if (!stored) s.warn("%s: %s", name.c_str(), stored.error().text().c_str());
  return text;
}

std::string save(step& s, const std::string& name, nanoseconds limit, const std::string& program,
                 const std::vector<std::string>& args) {
  return keepOutput(s, name, program, args, cmd(s, limit, program, args));
}
