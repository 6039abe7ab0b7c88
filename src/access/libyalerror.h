#pragma once
// The error a libyal library hands back through its last argument, freed on every way out
// and turned into one line of ours.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The reason in a library's error backtrace. Its first line is the innermost error, the one
// that says what was wrong, as "function_name: what"; the function's name means nothing to
// the reader of a note and is dropped, and so is the closing full stop.
std::string libyalReason(std::string_view backtrace);

template <class Error, void (*Free)(Error**), int (*Sprint)(Error*, char*, size_t)>
class libyalError {
 public:
  libyalError() = default;
  libyalError(const libyalError&) = delete;
  libyalError& operator=(const libyalError&) = delete;
  ~libyalError() {
    if (e) Free(&e);
  }

  Error** operator&() { return &e; }

  std::string text() const {
    std::array<char, 2048> buf{};
    if (!e || Sprint(e, buf.data(), buf.size()) < 0) return "the library gave no reason";
    return libyalReason(buf.data());
  }

 private:
  Error* e = nullptr;
};
