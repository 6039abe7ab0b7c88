#include "sys/environment.h"
#include "sys/windows.h"

// Through the W function: the C runtime's copy is in the ANSI code page, not UTF-8.
std::string envVar(const std::string& name) {
  std::u16string wideName = u16(name);
  std::u16string value(256, u'\0');
  for (int tries = 0; tries < 3; ++tries) {
    DWORD n = GetEnvironmentVariableW(wz(wideName), reinterpret_cast<wchar_t*>(value.data()),
                                      static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) return narrow(std::u16string_view(value.data(), n));
    value.assign(n, u'\0');  // n is the size needed, terminating zero included
  }
  return {};
}
