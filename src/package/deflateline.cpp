#include "package/deflateline.h"

#include <algorithm>
#include <new>
#include <system_error>

struct deflateLine::job {
  enum class kind { bytes, piece, later };
  kind k = kind::bytes;
  std::vector<std::byte> data;  // the bytes, or the piece's window and input
  size_t window = 0;
  bool last = false;
  uint64_t* tally = nullptr;
  std::function<std::vector<std::byte>(uint64_t)> make;
  std::vector<std::byte> deflated;
  std::optional<error> failed;
  bool taken = false;  // a worker has it
  bool done = false;   // it can go out
  bool weighty() const { return k != kind::later; }
};

deflateLine::deflateLine(sink& out, int level, int workers, size_t most)
    : out_(out), level_(level), workers_(std::max(workers, 0)), most_(std::max<size_t>(most, 1)) {}

deflateLine::~deflateLine() {
  {
    std::lock_guard lock(mu);
    ending = true;
  }
  wanted.notify_all();
  for (auto& t : threads) t.join();
}

status deflateLine::put(std::vector<std::byte> bytes, uint64_t* tally) {
  auto j = std::make_unique<job>();
  j->data = std::move(bytes);
  j->tally = tally;
  j->done = true;
  return hold(std::move(j));
}

status deflateLine::putLater(std::function<std::vector<std::byte>(uint64_t)> make) {
  auto j = std::make_unique<job>();
  j->k = job::kind::later;
  j->make = std::move(make);
  j->done = true;
  return hold(std::move(j));
}

status deflateLine::putPiece(std::vector<std::byte> input, size_t window, bool last, uint64_t* tally) {
  auto j = std::make_unique<job>();
  j->k = job::kind::piece;
  j->window = std::min(window, input.size());
  j->last = last;
  j->tally = tally;
  j->data = std::move(input);
  if (workers_ > 0 && threads.empty()) {
    // A machine that cannot give us a thread still gets its package, deflated here.
    try {
      for (int i = 0; i < workers_; ++i) threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (threads.empty()) workers_ = 0;
    }
  }
  if (workers_ == 0) {
    if (broken) return std::unexpected(*broken);
    if (!own_) own_.emplace(level_);
    j->deflated = buffer();
    std::span<const std::byte> input = j->data;
    auto done = own_->deflate(input.first(j->window), input.subspan(j->window), j->last, j->deflated);
    if (!done) j->failed = done.error();
    std::lock_guard lock(mu);
    recycle(j->data);
    j->done = true;
  }
  return hold(std::move(j));
}

std::vector<std::byte> deflateLine::buffer() {
  std::lock_guard lock(mu);
  if (spare.empty()) return {};
  std::vector<std::byte> v = std::move(spare.back());
  spare.pop_back();
  return v;
}

void deflateLine::recycle(std::vector<std::byte>& v) {
  // Enough for every piece in line to get its input and its output back, and no more; a
  // header's few bytes are not worth keeping.
  if (v.capacity() < 64 * 1024 || spare.size() >= 2 * most_ + 2) return;
  v.clear();
  spare.push_back(std::move(v));
}

status deflateLine::hold(std::unique_ptr<job> j) {
  if (broken) return std::unexpected(*broken);
  bool toWork = !j->done;
  for (;;) {
    if (auto sent = handOnReady(); !sent) return sent;
    std::unique_lock lock(mu);
    bool room = line.size() < 4 * most_ && (!j->weighty() || heavy < most_);
    if (room) {
      if (j->weighty()) ++heavy;
      line.push_back(std::move(j));
      break;
    }
    ready.wait(lock, [&] { return line.front()->done; });
  }
  if (toWork) wanted.notify_one();
  return handOnReady();
}

status deflateLine::handOnReady() {
  for (;;) {
    std::unique_ptr<job> j;
    {
      std::lock_guard lock(mu);
      if (line.empty() || !line.front()->done) return {};
      j = std::move(line.front());
      line.pop_front();
      if (j->weighty()) --heavy;
    }
    auto sent = send(*j);
    std::lock_guard lock(mu);
    recycle(j->data);
    recycle(j->deflated);
    if (!sent) return sent;
  }
}

status deflateLine::send(job& j) {
  if (broken) return std::unexpected(*broken);
  if (j.failed) {
    broken = j.failed;
    return std::unexpected(*broken);
  }
  std::vector<std::byte> made;
  const std::vector<std::byte>* bytes = &j.data;
  if (j.k == job::kind::later) {
    made = j.make(handedOn_);
    bytes = &made;
  } else if (j.k == job::kind::piece) {
    bytes = &j.deflated;
  }
  if (auto written = out_.write(*bytes); !written) {
    broken = written.error();
    return written;
  }
  handedOn_ += bytes->size();
  if (j.tally) *j.tally += bytes->size();
  return {};
}

status deflateLine::drain() {
  for (;;) {
    if (auto sent = handOnReady(); !sent) return sent;
    std::unique_lock lock(mu);
    if (line.empty()) return {};
    ready.wait(lock, [&] { return line.front()->done; });
  }
}

void deflateLine::work() {
  pieceDeflater mine(level_);
  std::unique_lock lock(mu);
  for (;;) {
    job* j = nullptr;
    wanted.wait(lock, [&] {
      if (ending) return true;
      for (auto& candidate : line)
        if (!candidate->done && !candidate->taken) {
          j = candidate.get();
          return true;
        }
      return false;
    });
    if (ending) return;
    j->taken = true;
    std::vector<std::byte> deflated;
    if (!spare.empty()) {
      deflated = std::move(spare.back());
      spare.pop_back();
    }
    lock.unlock();
    std::optional<error> failed;
    try {
      std::span<const std::byte> input = j->data;
      auto done = mine.deflate(input.first(j->window), input.subspan(j->window), j->last, deflated);
      if (!done) failed = done.error();
    } catch (const std::bad_alloc&) {
      failed = error{{}, {}, 0, "out of memory while deflating"};
    }
    lock.lock();
    recycle(j->data);
    j->deflated = std::move(deflated);
    j->failed = std::move(failed);
    j->done = true;
    ready.notify_all();
  }
}
