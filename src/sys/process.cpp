#include "sys/process.h"

#include <algorithm>
#include <optional>

#include "base/utf16.h"
#include "sys/childprocess.h"

using clock_ = std::chrono::steady_clock;

result<programEnd> runProgram(const programRun& what, const outputSink& out) {
  if (what.stop.requested()) return programEnd{endedBy::stop};
  auto started = childProcess::start(what);
  if (!started) return std::unexpected(started.error());
  childProcess& child = **started;

  programEnd end;
  bool exited = false, outputEnded = false, terminated = false;
  std::optional<clock_::time_point> giveUp;  // when the pipe grace is over
  auto endNow = [&](endedBy why) {
    end.by = why;
    child.terminate();
    terminated = true;
    giveUp = clock_::now() + what.pipeGrace;
  };
  // The clock and the stop are looked at before every wait, so a program that writes
  // without pause cannot keep its deadline from being noticed.
  while (!(exited && outputEnded)) {
    if (!exited && !terminated && what.stop.requested()) {
      endNow(endedBy::stop);
      continue;
    }
    clock_::time_point until = giveUp.value_or(what.deadline);
    if (clock_::now() >= until) {
      if (giveUp) break;
      endNow(endedBy::deadline);
      continue;
    }
    std::span<const std::byte> piece;
    // Never longer than a slice, so that a stop is seen soon without being called back.
    switch (child.next(std::min(until, clock_::now() + stopLook), piece)) {
      case childProcess::event::output:
        out(piece);
        break;
      case childProcess::event::outputEnded:
        outputEnded = true;
        break;
      case childProcess::event::exited:
        exited = true;
        if (!giveUp) giveUp = clock_::now() + what.pipeGrace;
        break;
      case childProcess::event::timeout:
        break;
    }
  }
  if (end.by == endedBy::exit) end.exitCode = child.exitCode();
  return end;
}

static std::u16string upperName(std::u16string_view entry) {
  // A leading "=" belongs to the name (the per-drive folders "=C:=C:\").
  size_t equals = entry.find(u'=', 1);
  std::u16string name(entry.substr(0, equals));
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return name;
}

std::u16string environmentBlock(const std::vector<std::string>& env) {
  std::vector<std::u16string> entries;
  for (const auto& e : env) {
    std::u16string entry = u16(e);
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::u16string& a, const std::u16string& b) {
    return upperName(a) < upperName(b);
  });
  std::u16string block;
  for (const auto& e : entries) {
    block += e;
    block += u'\0';
  }
  if (entries.empty()) block += u'\0';
  block += u'\0';
  return block;
}
