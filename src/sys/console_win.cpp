#include <io.h>

#include "sys/console.h"
#include "sys/windows.h"

std::string readSecretLine(std::FILE* in) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return readLine(in);
  // The console gives UTF-16; reading it as such keeps a non-ASCII password intact.
  SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::u16string typed;
  for (;;) {
    char16_t unit = 0;
    DWORD got = 0;
    if (!ReadConsoleW(h, &unit, 1, &got, nullptr) || got == 0) break;
    if (unit == u'\n') break;
    if (unit != u'\r') typed += unit;
  }
  SetConsoleMode(h, mode);
  std::fputc('\n', stdout);
  return narrow(typed);
}
