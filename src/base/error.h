#pragma once
// Failures are values: every operation that can fail returns result<T>, and the compiler
// refuses a result that nobody looks at.

#include <expected>
#include <optional>
#include <string>

// What a failure means to the code that meets it, beside its text.
enum class errorKind {
  failure,    // anything else
  notFound,   // the file, folder, key or a folder on its way is not there
  endOfData,  // a source has no more bytes: the normal end of a read
};

struct error {
  std::string op;    // what was attempted ("open", "read"); empty for plain errors
  std::string path;  // the file, key or program it concerned; empty when none
  long code = 0;     // the system's code (GetLastError or errno), 0 when it is ours
  std::string msg;   // the system's message, or our own text
  errorKind kind = errorKind::failure;

  // "op path: msg" for an error about a path, else msg alone.
  std::string text() const;
  bool notFound() const { return kind == errorKind::notFound; }
  bool operator==(const error&) const = default;
};

// std::expected that must be looked at: dropping a result drops a failure on the floor.
template <class T>
class [[nodiscard]] result : public std::expected<T, error> {
 public:
  using std::expected<T, error>::expected;
  result(std::expected<T, error> e) : std::expected<T, error>(std::move(e)) {}
};
using status = result<void>;

// An error of our own, with no system code and no path.
inline std::unexpected<error> fail(std::string msg) {
  return std::unexpected(error{{}, {}, 0, std::move(msg)});
}

// The error that marks the end of a source's data.
inline error endOfData() { return error{{}, {}, 0, "end of data", errorKind::endOfData}; }
inline bool atEnd(const std::optional<error>& e) { return e && e->kind == errorKind::endOfData; }
