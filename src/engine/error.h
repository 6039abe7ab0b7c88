#pragma once
// Failures are values: every operation that can fail returns result<T>.

#include <expected>
#include <string>

struct error {
  std::string op;    // what was attempted ("open", "read"); empty for plain errors
  std::string path;  // the file, key or program it concerned; empty when none
  long code = 0;     // the system's code (GetLastError or errno), 0 when it is ours
  std::string msg;   // the system's message, or our own text

  // "op path: msg" for an error about a path, else msg alone.
  std::string text() const;
  // True when the error means that the file or a folder on its way is not there.
  bool notFound() const;
  bool operator==(const error&) const = default;
};

template <class T>
using result = std::expected<T, error>;
using status = std::expected<void, error>;

// An error of our own, with no system code and no path.
inline std::unexpected<error> fail(std::string msg) { return std::unexpected(error{{}, {}, 0, std::move(msg)}); }

// The same failure always gives the same value: these build errors from the system's
// code and its message, on Windows from GetLastError, elsewhere from errno.
error systemError(std::string op, std::string path, long code);
error lastError(std::string op, std::string path = {});
