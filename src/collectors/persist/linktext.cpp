#include "collectors/persist/linktext.h"

#include <string_view>
#include <vector>

#include "base/text.h"

namespace {

constexpr size_t textChars = 1500;
constexpr size_t asciiRuns = 40;
constexpr size_t asciiRunLeast = 6;
constexpr std::string_view joiner = " | ";

bool printable(unsigned c) { return c >= 0x20 && c <= 0x7e; }

// The pieces joined as they come. Once the text is longer than the cut, more pieces can
// no longer change what is kept, so a shortcut of a megabyte costs no more than a small one.
class pieces {
 public:
  void offer(std::string_view candidate) {
    if (full()) return;
    std::string piece = trimmed(candidate);
    if (piece.size() <= 5 || piece.find_first_of("\\ /") == std::string::npos) return;
    if (!text.empty()) text += joiner;
    text += piece;
  }
  bool full() const { return text.size() > textChars; }
  std::string done() const { return shortText(text, textChars); }

 private:
  std::string text;  // printable ASCII only, so bytes and characters count alike
};

void utf16Runs(std::span<const std::byte> bytes, size_t from, pieces& out) {
  std::string run;
  for (size_t at = from; at + 2 <= bytes.size() && !out.full(); at += 2) {
    unsigned unit = std::to_integer<unsigned>(bytes[at]) | std::to_integer<unsigned>(bytes[at + 1]) << 8;
    if (printable(unit)) {
      run += static_cast<char>(unit);
    } else {
      out.offer(run);
      run.clear();
    }
  }
  out.offer(run);
}

void asciiRunsOf(std::span<const std::byte> bytes, pieces& out) {
  size_t found = 0, start = 0;
  for (size_t at = 0; at <= bytes.size() && found < asciiRuns && !out.full(); ++at) {
    if (at < bytes.size() && printable(std::to_integer<unsigned>(bytes[at]))) continue;
    if (at - start >= asciiRunLeast) {
      ++found;
      out.offer(std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, at - start));
    }
    start = at + 1;
  }
}

}  // namespace

std::string linkText(std::span<const std::byte> bytes) {
  pieces out;
  utf16Runs(bytes, 0, out);
  utf16Runs(bytes, 1, out);
  asciiRunsOf(bytes, out);
  return out.done();
}
