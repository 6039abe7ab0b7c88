#include "package/ahead.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

ahead::ahead(size_t chunks, size_t chunkSize) : chunkSize_(std::max<size_t>(chunkSize, 1)) {
  buffers.resize(std::max<size_t>(chunks, 2));
  for (size_t i = buffers.size(); i-- > 0;) free.push_back(i);
}

ahead::~ahead() { stop(); }

std::optional<std::span<std::byte>> ahead::filler::buffer() {
  ahead& a = a_;
  std::unique_lock lock(a.mu);
  a.freed.wait(lock, [&] { return a.stopping || !a.free.empty(); });
  if (a.stopping) return std::nullopt;
  size_t i = a.free.back();
  a.free.pop_back();
  if (!a.buffers[i]) a.buffers[i].reset(new std::byte[a.chunkSize_]);
  a.filling = i;
  return std::span(a.buffers[i].get(), a.chunkSize_);
}

void ahead::filler::publish(uint64_t tag, size_t n, std::optional<error> ending) {
  ahead& a = a_;
  {
    std::lock_guard lock(a.mu);
    std::optional<size_t> buffer = std::exchange(a.filling, std::nullopt);
    a.items.push_back({buffer, tag, buffer ? std::min(n, a.chunkSize_) : 0, std::move(ending), false});
  }
  a.published.notify_one();
}

void ahead::start(std::function<void(filler&)> produce) {
  stop();
  {
    std::lock_guard lock(mu);
    stopping = false;
    items.clear();
    filling.reset();
    held.reset();
    free.clear();
    for (size_t i = buffers.size(); i-- > 0;) free.push_back(i);
  }
  auto finish = [this] {
    {
      std::lock_guard lock(mu);
      items.push_back({std::nullopt, 0, 0, std::nullopt, true});
    }
    published.notify_one();
  };
  try {
    thread = std::thread([this, finish, produce = std::move(produce)] {
      filler f(*this);
      try {
        produce(f);
      } catch (const std::bad_alloc&) {
        f.publish(0, 0, error{{}, {}, 0, "out of memory"});
      }
      finish();
    });
  } catch (const std::system_error& e) {
    filler(*this).publish(0, 0, error{{}, {}, 0, std::string("cannot start a thread: ") + e.what()});
    finish();
  }
}

ahead::chunk ahead::next() {
  std::unique_lock lock(mu);
  if (held) {
    free.push_back(*held);
    held.reset();
    freed.notify_one();
  }
  published.wait(lock, [&] { return !items.empty(); });
  item it = items.front();
  if (!it.finished) items.pop_front();  // the end stays, for every later call
  chunk c{it.tag, {}, std::move(it.ending), it.finished};
  if (it.buffer) {
    held = it.buffer;
    c.data = std::span(buffers[*it.buffer].get(), it.n);
  }
  return c;
}

void ahead::stop() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  freed.notify_all();
  if (thread.joinable()) thread.join();
}
