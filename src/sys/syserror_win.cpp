#include "sys/syserror.h"
#include "sys/windows.h"

// A missing share or drive is trouble worth a note, not a file that is simply not there.
static bool missing(long code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

// The system's message in English when it has one, so notes read the same everywhere.
static std::string messageOf(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf) {
    std::wstring w(buf, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
      w.pop_back();
    text = narrow(w);
  }
  if (buf) LocalFree(buf);
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

error systemError(std::string op, std::string path, long code) {
  return error{std::move(op), std::move(path), code, messageOf(static_cast<DWORD>(code)),
               missing(code) ? errorKind::notFound : errorKind::failure};
}

error lastError(std::string op, std::string path) {
  return systemError(std::move(op), std::move(path), static_cast<long>(GetLastError()));
}
