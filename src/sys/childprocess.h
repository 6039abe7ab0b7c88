#pragma once
// A started program and the reading end of its output: the part of running a program that
// Windows and POSIX do their own way. Used by runProgram only.

#include <chrono>
#include <memory>
#include <span>

#include "sys/process.h"

class childProcess {
 public:
  enum class event { output, outputEnded, exited, timeout };

  // Starts what.path with what.args and what.env; deadline and stop are not its business.
  static result<std::unique_ptr<childProcess>> start(const programRun& what);
  ~childProcess();
  childProcess(const childProcess&) = delete;
  childProcess& operator=(const childProcess&) = delete;

  // Waits until `until` for the next event. For output, `piece` shows the bytes read, valid
  // until the next call. Each of outputEnded and exited comes once.
  event next(std::chrono::steady_clock::time_point until, std::span<const std::byte>& piece);
  // Ends the program without waiting; its exit still comes through next.
  void terminate();
  // The exit status, once exited came.
  int64_t exitCode() const;

 private:
  struct impl;
  explicit childProcess(std::unique_ptr<impl> p);
  std::unique_ptr<impl> p;
};
