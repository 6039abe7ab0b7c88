#pragma once
// The error a libyal library hands back through its last argument, freed on every way out
// and turned into one line of ours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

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

// A UTF-8 text that a library hands out in two calls, its size and then its bytes; empty when
// the size call says the file has none (0). A size past `cap` is the file's word, not the
// text's, and is refused before anything is made of it.
template <class LibraryError, class SizeOf, class Get>
result<std::string> libyalText(SizeOf sizeOf, Get get, size_t cap) {
  LibraryError err;
  size_t n = 0;
  int got = sizeOf(&n, &err);
  if (got == 0) return std::string();
  if (got != 1) return fail(err.text());
  if (n == 0) return std::string();
  if (n > cap) return fail(strf("a text of %zu bytes", n));
  std::string out(n, '\0');
  if (get(reinterpret_cast<uint8_t*>(out.data()), n, &err) != 1) return fail(err.text());
  out.resize(std::strlen(out.c_str()));
  return validUTF8(out);
}
