#include "app/console.h"

#include <cstdarg>

uint64_t keepProcessors(uint64_t mask, int most) {
  uint64_t kept = 0;
  int count = 0;
  for (int bit = 0; bit < 64 && count < most; ++bit) {
    uint64_t one = uint64_t{1} << bit;
    if (mask & one) {
      kept |= one;
      ++count;
    }
  }
  return kept;
}

void pause(options o, std::FILE* in, std::FILE* out, bool (*atConsole)()) {
  if (o.yes || !atConsole()) return;
  std::fputs("\nPress Enter to close. ", out);
  std::fflush(out);
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

void printText(std::FILE* to, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vstrf(format, args);
  va_end(args);
  writeText(to, text);
}
