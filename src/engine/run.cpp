#include "engine/run.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "base/stamp.h"

std::chrono::system_clock::time_point localDaysBefore(std::chrono::system_clock::time_point t, int64_t days) {
  using namespace std::chrono;
  // Far beyond the 3650 days the command line allows; keeps the calendar arithmetic in range.
  days = std::clamp<int64_t>(days, 0, 100'000);
  auto whole = floor<seconds>(t);
  if (auto fields = localFields(whole)) {
    std::tm local = *fields;
    local.tm_mday -= static_cast<int>(days);
    local.tm_isdst = -1;
    std::time_t moved = std::mktime(&local);
    if (moved != static_cast<std::time_t>(-1)) return system_clock::from_time_t(moved) + (t - whole);
  }
  return t - days * 24h;
}

run::run(options opts, std::chrono::system_clock::time_point began)
    : o(std::move(opts)), start(began), since(localDaysBefore(began, o.days)) {}

bool run::publish(const std::string& stepName, const std::function<void(recordLists&)>& change) {
  std::lock_guard lock(mu);
  if (closed_) {
    std::string note = stepName + " ended after its time; its records were left out";
    if (std::find(late_.begin(), late_.end(), note) == late_.end()) late_.push_back(std::move(note));
    return false;
  }
  change(lists_);
  return true;
}

void run::read(const std::function<void(const recordLists&)>& look) const {
  std::lock_guard lock(mu);
  look(lists_);
}

const recordLists& run::closeRecords() {
  std::lock_guard lock(mu);
  closed_ = true;
  return lists_;
}

const recordLists& run::records() const {
  // Reading without the lock is safe only once nothing can publish any more.
  if (!closed_) throw std::logic_error("the record lists were read before they were closed");
  return lists_;
}

std::vector<std::string> run::lateNotes() const {
  std::lock_guard lock(mu);
  return late_;
}

void run::forAI(const std::string& stepName, std::string name, std::string_view data) {
  if (data.empty()) return;
  if (data.size() > aiLogCap) {
    data.remove_prefix(data.size() - aiLogCap);
    // The cut lands inside a line; the folder's reader should start at a whole one.
    if (auto lf = data.find('\n'); lf != std::string_view::npos) data.remove_prefix(lf + 1);
    if (data.empty()) return;  // one overlong line: nothing whole is left
  }
  aiLog kept{std::move(name), std::string(data)};
  publish(stepName, [&](recordLists& l) { l.ai.push_back(std::move(kept)); });
}
