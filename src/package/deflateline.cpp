#include "package/deflateline.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "base/text.h"

namespace {
constexpr size_t smallPiece = 16 * 1024;

// What a throw in the line's work becomes: the line runs on threads that nobody could catch it
// on, and the writer answers with values, so every throw ends as an error that breaks the line.
template <class work>
std::optional<error> caught(const char* what, work&& w) {
  try {
    return w();
  } catch (const std::bad_alloc&) {
    return error{{}, {}, 0, strf("out of memory while %s", what)};
  } catch (const std::exception& e) {
    return error{{}, {}, 0, strf("%s broke off: %s", what, e.what())};
  } catch (...) {
    return error{{}, {}, 0, strf("%s broke off", what)};
  }
}

std::optional<error> deflateInto(pieceDeflater& d, std::span<const std::byte> input, size_t window, bool last,
                                 std::vector<std::byte>& out) {
  return caught("deflating", [&]() -> std::optional<error> {
    auto done = d.deflate(input.first(window), input.subspan(window), last, out);
    if (!done) return done.error();
    return std::nullopt;
  });
}
}  // namespace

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
    : out_(out), level_(level), workers_(std::max(workers, 0)), most_(std::max<size_t>(most, 1)) {
  // Room for every buffer that recycle keeps, so that keeping one never allocates, and so
  // never throws, on a thread in the middle of handing on.
  spare.reserve(2 * most_ + 2);
}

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
  // A small file whole is deflated here: waking a worker for it and waiting costs more than
  // the deflating, and on a busy machine much more.
  bool small = last && j->window == 0 && j->data.size() < smallPiece;
  if (workers_ == 0 || small) {
    if (auto b = brokenNow()) return std::unexpected(*b);
    if (!own_) own_.emplace(level_);
    if (!small) j->deflated = buffer();
    j->failed = deflateInto(*own_, j->data, j->window, j->last, j->deflated);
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

std::optional<error> deflateLine::brokenNow() {
  std::lock_guard lock(mu);
  return broken;
}

uint64_t deflateLine::handedOn() {
  std::lock_guard lock(mu);
  return handedOn_;
}

status deflateLine::hold(std::unique_ptr<job> j) {
  bool toWork = !j->done;
  std::unique_lock lock(mu);
  for (;;) {
    if (broken) return std::unexpected(*broken);
    if (line.size() < 4 * most_ && (!j->weighty() || heavy < most_)) break;
    // The front may be done with nobody handing it on: then this thread does.
    handOn(lock);
    ready.wait(lock, [&] {
      return broken || (line.size() < 4 * most_ && heavy < most_) ||
             (!handing && !line.empty() && line.front()->done);
    });
  }
  if (j->weighty()) ++heavy;
  line.push_back(std::move(j));
  if (toWork) wanted.notify_one();
  handOn(lock);
  if (broken) return std::unexpected(*broken);
  return {};
}

void deflateLine::handOn(std::unique_lock<std::mutex>& lock) {
  // One thread hands on at a time, and it keeps on while the front is done: a job that got
  // done meanwhile is seen, since done and the end of handing change under the same lock.
  if (handing) return;
  handing = true;
  // A line being destroyed sends nothing more: its jobs point into a writer that is going.
  while (!broken && !ending && !line.empty() && line.front()->done) {
    std::unique_ptr<job> j = std::move(line.front());
    line.pop_front();
    if (j->weighty()) --heavy;
    lock.unlock();
    std::optional<error> failed = send(*j);
    lock.lock();
    recycle(j->data);
    recycle(j->deflated);
    if (failed && !broken) broken = failed;
    ready.notify_all();
  }
  handing = false;
  ready.notify_all();
}

std::optional<error> deflateLine::send(job& j) {
  // Only the thread that is handing on gets here, so the sink and handedOn_ have one user;
  // it may be a deflating thread, on which a throw of the sink would end the process.
  if (j.failed) return j.failed;
  std::vector<std::byte> made;
  const std::vector<std::byte>* bytes = &j.data;
  if (auto failed = caught("writing the archive", [&]() -> std::optional<error> {
        if (j.k == job::kind::later) {
          made = j.make(sent);
          bytes = &made;
        } else if (j.k == job::kind::piece) {
          bytes = &j.deflated;
        }
        if (auto written = out_.write(*bytes); !written) return written.error();
        return std::nullopt;
      }))
    return failed;
  sent += bytes->size();
  if (j.tally) *j.tally += bytes->size();
  std::lock_guard lock(mu);
  handedOn_ = sent;
  return std::nullopt;
}

status deflateLine::drain() {
  std::unique_lock lock(mu);
  for (;;) {
    if (broken) return std::unexpected(*broken);
    if (line.empty() && !handing) return {};
    handOn(lock);
    ready.wait(lock, [&] { return broken || (!handing && (line.empty() || line.front()->done)); });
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
    std::optional<error> failed = deflateInto(mine, j->data, j->window, j->last, deflated);
    lock.lock();
    recycle(j->data);
    j->deflated = std::move(deflated);
    j->failed = std::move(failed);
    j->done = true;
    // The encryption and the file get the deflated bytes from whichever thread finds them
    // ready in order: so the caller's thread is left to reading and hashing.
    handOn(lock);
  }
}
