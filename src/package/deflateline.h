#pragma once
// The line between the ZIP writer and its sink: pieces of entries are deflated on worker
// threads while the caller goes on, and everything reaches the sink in the order it was put,
// from one thread at a time: a worker that finds the front of the line done hands it on,
// else the caller does. What comes after (the encryption, its authentication code, the
// file) thus sees one stream in order, as if it had been written in one go, its work is
// shared by the threads, and its output does not depend on their number. The sink must not
// be used by anyone else until drain has returned. Whatever the deflating, the sink or a
// later piece's maker throws, on whichever thread, is caught there and breaks the line with
// an error that the next call returns.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "package/deflate.h"
#include "package/sink.h"

class deflateLine {
 public:
  // workers: threads that deflate; 0 deflates on the caller's thread as each piece is put.
  // Memory is bounded: at most `most` pieces (or blocks of bytes) wait or are worked on at
  // once, and a put waits for room.
  deflateLine(sink& out, int level, int workers, size_t most);
  // Stops the workers; what was not handed on is dropped.
  ~deflateLine();
  deflateLine(const deflateLine&) = delete;
  deflateLine& operator=(const deflateLine&) = delete;

  // Bytes that go out as they are. tally, when given, counts them as they go out.
  status put(std::vector<std::byte> bytes, uint64_t* tally = nullptr);
  // A piece of a deflate stream: input holds the window (the bytes before the piece, at most
  // deflateWindow) and then the piece. tally counts its deflated bytes as they go out.
  status putPiece(std::vector<std::byte> input, size_t window, bool last, uint64_t* tally);
  // Bytes made when their turn comes, from the count of bytes handed on before them.
  status putLater(std::function<std::vector<std::byte>(uint64_t handedOn)> make);
  // Waits until everything put has reached the sink and nobody is handing on.
  status drain();
  // An empty buffer to fill and put, from those the line is done with: fresh memory costs a
  // page fault per 4 KiB on first touch, which adds up to more than the copying.
  std::vector<std::byte> buffer();
  // Bytes handed to the sink so far.
  uint64_t handedOn();

 private:
  struct job;
  status hold(std::unique_ptr<job> j);
  void handOn(std::unique_lock<std::mutex>& lock);  // under mu, which it lets go while sending
  std::optional<error> send(job& j);
  std::optional<error> brokenNow();
  void work();
  void recycle(std::vector<std::byte>& v);  // under mu

  sink& out_;
  int level_;
  int workers_;
  size_t most_;
  std::optional<pieceDeflater> own_;  // the caller's, with no workers

  std::mutex mu;
  std::condition_variable wanted;  // a piece to deflate, or the end
  std::condition_variable ready;   // a job handed on, or the handing ended
  std::deque<std::unique_ptr<job>> line;
  std::vector<std::vector<std::byte>> spare;
  size_t heavy = 0;  // jobs in line that hold data: pieces and bytes
  bool ending = false;
  bool handing = false;  // a thread is handing the front on
  std::vector<std::thread> threads;

  uint64_t sent = 0;       // the handing thread's count
  uint64_t handedOn_ = 0;  // the same, under mu
  std::optional<error> broken;
};
