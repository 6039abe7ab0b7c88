#include "sys/patient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous bound for "does not hang": the tests never wait this long when all is well.
constexpr auto hangBound = 10s;

bool eventually(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + hangBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Holds reads back until the test opens it; records when the source holding it is gone.
struct gate {
  std::mutex mu;
  std::condition_variable opened;
  bool isOpen = false;
  std::atomic<bool> sourceGone{false};
  std::atomic<bool> held{false};  // a read waits at the gate

  void open() {
    {
      std::lock_guard lock(mu);
      isOpen = true;
    }
    opened.notify_all();
  }
  void pass() {
    held = true;
    std::unique_lock lock(mu);
    opened.wait(lock, [&] { return isOpen; });
  }
  bool isOpenNow() {
    std::lock_guard lock(mu);
    return isOpen;
  }
};

// Runs work in another task and tells whether it ended within the bound. When it did not,
// the gate opens so that the stuck work can end and the test fails instead of hanging.
template <class work>
bool endsInTime(gate& g, work w) {
  auto running = std::async(std::launch::async, std::move(w));
  if (running.wait_for(hangBound) == std::future_status::ready) return true;
  g.open();
  return false;
}

// Delivers head, then blocks in its next read until the gate opens, then ends.
class stallingSource : public source {
 public:
  stallingSource(std::string head, std::shared_ptr<gate> g) : head(std::move(head)), g(std::move(g)) {}
  ~stallingSource() override { g->sourceGone = true; }
  readResult read(std::span<std::byte> buf) override {
    if (!head.empty()) {
      size_t n = std::min(buf.size(), head.size());
      std::memcpy(buf.data(), head.data(), n);
      head.erase(0, n);
      return {n, {}};
    }
    g->pass();
    return {0, endOfData()};
  }

 private:
  std::string head;
  std::shared_ptr<gate> g;
};

// Everything in one go as far as the buffer allows; the end comes with the last bytes or alone.
class memorySource : public source {
 public:
  memorySource(std::string data, bool endWithLastBytes)
      : data(std::move(data)), endWithLastBytes(endWithLastBytes) {}
  readResult read(std::span<std::byte> buf) override {
    size_t n = std::min(buf.size(), data.size() - at);
    std::memcpy(buf.data(), data.data() + at, n);
    at += n;
    if (at == data.size() && (endWithLastBytes || n == 0)) return {n, endOfData()};
    return {n, {}};
  }

 private:
  std::string data;
  size_t at = 0;
  bool endWithLastBytes;
};

class PatientTest : public testing::Test {
 protected:
  void SetUp() override { tasksBefore = readingTasks(); }
  // Every test lets its reading tasks go, and they must all end.
  void TearDown() override {
    g->open();
    EXPECT_TRUE(eventually([&] { return readingTasks() == tasksBefore; }));
  }

  size_t tasksBefore = 0;
  std::shared_ptr<gate> g = std::make_shared<gate>();
};

struct readAll {
  std::string data;
  std::optional<error> err;
  size_t largestPiece = 0;
};

readAll readToError(source& r, size_t bufferSize) {
  readAll got;
  std::vector<std::byte> buf(bufferSize);
  for (;;) {
    readResult piece = r.read(buf);
    got.largestPiece = std::max(got.largestPiece, piece.n);
    got.data.append(reinterpret_cast<const char*>(buf.data()), piece.n);
    if (piece.err) {
      got.err = piece.err;
      return got;
    }
  }
}

std::string sample(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 % 251);
  return data;
}

TEST_F(PatientTest, HandsOutALargeSourceInPiecesThenTheEnd) {
  struct shape {
    size_t callerBuffer;
    bool endWithLastBytes;
    bool wrappedTwice;
  };
  const std::vector<shape> shapes = {
      {1000, true, false}, {1000, false, false}, {200'000, true, false}, {65'536, false, true}};
  const std::string data = sample(300 * 1024);
  for (const shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << "buffer " << s.callerBuffer << ", end with last bytes "
                                    << s.endWithLastBytes << ", wrapped twice " << s.wrappedTwice);
    std::unique_ptr<source> r = newPatient(std::make_shared<memorySource>(data, s.endWithLastBytes), 10s);
    if (s.wrappedTwice) r = newPatient(std::move(r), 10s);
    readAll got = readToError(*r, s.callerBuffer);
    EXPECT_EQ(got.data, data);
    EXPECT_LE(got.largestPiece, s.callerBuffer);
    EXPECT_TRUE(atEnd(got.err));
    std::vector<std::byte> buf(10);
    readResult again = r->read(buf);
    EXPECT_EQ(again.n, 0u);
    EXPECT_TRUE(atEnd(again.err));
  }
}

TEST_F(PatientTest, AStallFailsAfterTheBytesReadBeforeAndStaysFailed) {
  auto r = newPatient(std::make_shared<stallingSource>("hello", g), 300ms);
  readAll got = readToError(*r, 64);
  EXPECT_EQ(got.data, "hello");
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err->msg, "no data for 300ms");
  std::vector<std::byte> buf(64);
  readResult again = r->read(buf);
  EXPECT_EQ(again.n, 0u);
  EXPECT_EQ(again.err, got.err);
}

TEST_F(PatientTest, AStopEndsAWaitingReadAtOnceEvenWithALongWait) {
  for (bool stopBeforeTheRead : {true, false}) {
    SCOPED_TRACE(stopBeforeTheRead ? "stopped before the read" : "stopped while it waits");
    std::stop_source stop;
    auto r = newPatient(std::make_shared<stallingSource>("", g), 1h, stop.get_token());
    if (stopBeforeTheRead) stop.request_stop();
    std::jthread stopper([&] {
      std::this_thread::sleep_for(20ms);
      stop.request_stop();
    });
    readAll got;
    ASSERT_TRUE(endsInTime(*g, [&] { got = readToError(*r, 64); }));
    EXPECT_EQ(got.data, "");
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err->msg, "stopped");
    std::vector<std::byte> buf(64);
    EXPECT_EQ(r->read(buf).err, got.err);
    // Its task is still stuck in the read: letting go of the reader must not wait for it.
    EXPECT_TRUE(endsInTime(*g, [&] { r.reset(); }));
  }
}

// Answers each read as the test says.
class scriptedSource : public source {
 public:
  explicit scriptedSource(std::function<readResult(std::span<std::byte>)> answer)
      : answer(std::move(answer)) {}
  readResult read(std::span<std::byte> buf) override { return answer(buf); }

 private:
  std::function<readResult(std::span<std::byte>)> answer;
};

TEST_F(PatientTest, PassesOnTheSourcesErrorAfterItsBytes) {
  const error broken{"read", "C:\\data\\disk.img", 23, "Data error (cyclic redundancy check)."};
  struct failure {
    std::string name;
    std::shared_ptr<source> r;
    std::string bytes;
    std::string message;
  };
  const std::vector<failure> failures = {
      {"error with bytes", std::make_shared<scriptedSource>([broken](std::span<std::byte> buf) {
         std::memcpy(buf.data(), "abcde", 5);
         return readResult{5, broken};
       }),
       "abcde", broken.msg},
      {"throws", std::make_shared<scriptedSource>([](std::span<std::byte>) -> readResult {
         throw std::runtime_error("boom");
       }),
       "", "the read broke off: boom"},
      {"no source", nullptr, "", "nothing to read"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    auto r = newPatient(f.r, 10s);
    readAll got = readToError(*r, 64);
    EXPECT_EQ(got.data, f.bytes);
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err->msg, f.message);
    std::vector<std::byte> buf(64);
    EXPECT_EQ(r->read(buf).err, got.err);
  }
}

TEST_F(PatientTest, ASourceThatKeepsAnsweringNothingIsBoundedByTheWait) {
  auto nothing = [g = g](std::span<std::byte>) {
    return g->isOpenNow() ? readResult{0, endOfData()} : readResult{};
  };
  auto r = newPatient(std::make_shared<scriptedSource>(nothing), 20ms);
  readAll got;
  ASSERT_TRUE(endsInTime(*g, [&] { got = readToError(*r, 64); }));
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err->msg, "no data for 20ms");
}

TEST_F(PatientTest, WhenTheOwnerIsGoneAnIdleTaskEndsAndTheSourceIsClosed) {
  auto r = newPatient(std::make_shared<stallingSource>(sample(1000), g), 10s);
  std::vector<std::byte> buf(10);
  ASSERT_EQ(r->read(buf).n, 10u);
  EXPECT_EQ(readingTasks(), tasksBefore + 1);
  r.reset();
  EXPECT_TRUE(g->sourceGone);
  EXPECT_TRUE(eventually([&] { return readingTasks() == tasksBefore; }));
}

TEST_F(PatientTest, WhenTheOwnerIsGoneATaskStuckInAReadEndsWhenTheReadReturns) {
  auto r = newPatient(std::make_shared<stallingSource>("", g), 30ms);
  std::vector<std::byte> buf(10);
  readResult first = r->read(buf);
  ASSERT_TRUE(first.err);
  EXPECT_EQ(first.err->msg, "no data for 30ms");
  ASSERT_TRUE(endsInTime(*g, [&] { r.reset(); }));
  EXPECT_FALSE(g->sourceGone);
  EXPECT_EQ(readingTasks(), tasksBefore + 1);
  g->open();
  EXPECT_TRUE(eventually([&] { return g->sourceGone.load(); }));
  EXPECT_TRUE(eventually([&] { return readingTasks() == tasksBefore; }));
}

// A thread per read costs more than a small file's whole read.
TEST_F(PatientTest, ReadersOneAfterAnotherShareOneThread) {
  const std::string data = sample(1000);
  auto readOnce = [&] {
    auto r = newPatient(std::make_shared<memorySource>(data, true), 10s);
    EXPECT_EQ(readToError(*r, 64).data, data);
  };
  readOnce();
  size_t started = readingThreadsStarted();
  for (int i = 0; i < 500; ++i) readOnce();
  EXPECT_EQ(readingThreadsStarted(), started);
}

// A reader let go before its first read may be gone before its thread came to it; its task
// still ends (the check is the fixture's).
TEST_F(PatientTest, ReadersLetGoUnreadLeaveNoTaskBehind) {
  for (int i = 0; i < 200; ++i) newPatient(std::make_shared<memorySource>(sample(10), true), 10s).reset();
  auto r = newPatient(std::make_shared<memorySource>(sample(10), true), 10s);
  EXPECT_EQ(readToError(*r, 64).data, sample(10));
}

// A read given up on keeps its thread, so the next reader gets another one (were the stuck
// thread lent out again, that reader would get no data); once the stuck read returns, its
// thread serves readers again or ends.
TEST_F(PatientTest, AThreadStuckInAReadGivenUpOnIsReplacedAndNoneIsLeftOver) {
  const std::string data = sample(1000);
  auto readAllOf = [&] {
    auto r = newPatient(std::make_shared<memorySource>(data, false), 10s);
    return readToError(*r, 4096);
  };
  readAllOf();
  size_t started = readingThreadsStarted();

  struct abandon {
    const char* how;
    std::chrono::nanoseconds wait;
    bool stop;
    std::string message;
  };
  const std::vector<abandon> ways = {{"no data", 30ms, false, "no data for 30ms"},
                                     {"stopped", 1h, true, "stopped"}};
  std::vector<std::shared_ptr<gate>> stuck;
  for (const abandon& a : ways) {
    SCOPED_TRACE(a.how);
    auto stall = std::make_shared<gate>();
    std::stop_source stop;
    auto r = newPatient(std::make_shared<stallingSource>("", stall), a.wait, stop.get_token());
    std::jthread stopper([&] {
      if (a.stop && eventually([&] { return stall->held.load(); })) stop.request_stop();
    });
    readAll got = readToError(*r, 64);
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err->msg, a.message);
    ASSERT_TRUE(stall->held);
    r.reset();
    stuck.push_back(stall);
    for (int i = 0; i < 20; ++i) {
      readAll next = readAllOf();
      EXPECT_EQ(next.data, data);
      EXPECT_TRUE(atEnd(next.err));
    }
    EXPECT_LE(readingThreadsStarted(), started + stuck.size());
    EXPECT_FALSE(stall->sourceGone);
  }
  EXPECT_GE(readingThreads(), stuck.size() + 1);
  for (auto& held : stuck) held->open();
  for (auto& held : stuck) EXPECT_TRUE(eventually([&] { return held->sourceGone.load(); }));
  EXPECT_TRUE(eventually([&] { return readingThreads() <= readingThreadsKept; }));
  size_t after = readingThreadsStarted();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(readAllOf().data, data);
  EXPECT_EQ(readingThreadsStarted(), after);
}

// Many readers open at once each get a thread of their own; when they are done, no more
// threads are left than the few kept idle, and all sources are closed.
TEST_F(PatientTest, ManyReadersAtOnceLeaveNoThreadsBehind) {
  const std::string data = sample(10);
  std::vector<std::unique_ptr<patient>> open;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto sources = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 40; ++i) {
      auto counted = std::shared_ptr<source>(new memorySource(data, true), [sources](source* r) {
        ++*sources;
        delete r;
      });
      open.push_back(newPatient(std::move(counted), 10s));
    }
    for (auto& r : open) EXPECT_EQ(readToError(*r, 64).data, data);
    EXPECT_GE(readingThreads(), 40u);
    open.clear();
    EXPECT_EQ(*sources, 40);
    EXPECT_TRUE(eventually([&] { return readingThreads() <= readingThreadsKept; }));
  }
}

}  // namespace

// Answers after a pause that changes from read to read: mostly at once, now and then only
// after the waiting reader has looked at its stop, so that a stop lands before, during and
// after the answer in turn.
class jitterySource : public source {
 public:
  explicit jitterySource(unsigned seed) : random(seed) {}
  readResult read(std::span<std::byte> buf) override {
    auto pause = random() % 16 == 0 ? stopLook + 20ms : std::chrono::microseconds(random() % 300);
    std::this_thread::sleep_for(pause);
    if (buf.empty()) return {0, {}};
    buf[0] = std::byte{'x'};
    return {1, endOfData()};
  }

 private:
  std::minstd_rand random;
};

// A lost wake-up shows only now and then, so the race is run many times. Every round must
// end in time with the byte or with "stopped", never with anything else.
TEST(PatientStress, AStopRacingAWaitingReadAlwaysEndsIt) {
  constexpr int rounds = 2000;
  std::minstd_rand random(20261215);
  int stopped = 0, delivered = 0;
  for (int i = 0; i < rounds; ++i) {
    std::stop_source stop;
    patient r(std::make_shared<jitterySource>(random()), 1h, stop.get_token());
    auto pause = std::chrono::microseconds(random() % 400);
    std::jthread stopper([&stop, pause] {
      std::this_thread::sleep_for(pause);
      stop.request_stop();
    });
    auto began = std::chrono::steady_clock::now();
    std::vector<std::byte> buf(8);
    readResult got = r.read(buf);
    ASSERT_LT(std::chrono::steady_clock::now() - began, hangBound) << "round " << i;
    if (got.n == 1) {
      ++delivered;
    } else {
      ASSERT_TRUE(got.err) << "round " << i;
      ASSERT_EQ(got.err->msg, "stopped") << "round " << i;
      ++stopped;
    }
  }
  // Both outcomes happened, so the stop really raced the answer.
  EXPECT_GT(stopped, 0);
  EXPECT_GT(delivered, 0);
}
