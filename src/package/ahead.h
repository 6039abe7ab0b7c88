#pragma once
// A producer that runs a few chunks ahead of its consumer on a thread of its own, so that
// reading and checking go on while the caller writes what came before: open reads and
// authenticates the package while it decrypts into the scratch file, and inflates and
// checks the next entries while it writes the files.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/error.h"

class ahead {
 public:
  // Memory: `chunks` buffers of chunkSize bytes, made when first needed; the caller holds
  // one, the producer fills the others.
  ahead(size_t chunks, size_t chunkSize);
  // Stops the producer and waits for it.
  ~ahead();
  ahead(const ahead&) = delete;
  ahead& operator=(const ahead&) = delete;

  // What the producer is given.
  class filler {
   public:
    // A buffer of chunkSize bytes to fill, waiting for one; none once the caller has
    // stopped, and the producer then returns.
    std::optional<std::span<std::byte>> buffer();
    // Hands on the first n bytes of the last buffer (none when no buffer was taken), under
    // a tag that says what they belong to; at the end of that, its ending: endOfData, or
    // the error.
    void publish(uint64_t tag, size_t n, std::optional<error> ending = {});

   private:
    friend class ahead;
    explicit filler(ahead& a) : a_(a) {}
    ahead& a_;
  };

  // Runs produce on the thread, after the run before it has ended.
  void start(std::function<void(filler&)> produce);

  struct chunk {
    uint64_t tag = 0;
    std::span<std::byte> data;  // the caller's until its next call of next()
    std::optional<error> ending;
    bool finished = false;  // the producer has returned: nothing follows
  };
  // The next chunk in the order published, waiting for it.
  chunk next();
  // Tells the producer to stop and waits until it has returned.
  void stop();

 private:
  struct item {
    std::optional<size_t> buffer;
    uint64_t tag = 0;
    size_t n = 0;
    std::optional<error> ending;
    bool finished = false;
  };

  size_t chunkSize_;
  std::mutex mu;
  std::condition_variable freed;      // a buffer came back, or the caller stopped
  std::condition_variable published;  // an item was handed on
  std::vector<std::unique_ptr<std::byte[]>> buffers;
  std::vector<size_t> free;
  std::deque<item> items;
  std::optional<size_t> filling;  // the producer's buffer
  std::optional<size_t> held;     // the caller's buffer
  bool stopping = false;
  std::thread thread;
};
