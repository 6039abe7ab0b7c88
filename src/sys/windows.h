#pragma once
// The one way our code includes the Windows headers; it removes their macros that
// collide with our names.

#include <windows.h>

#include <string>
#include <string_view>

#include "base/utf16.h"

#undef small
#undef min
#undef max

// A function of a system DLL, looked up at run time so that a Windows without it loses only
// what needs it; `function` is its pointer type. A DLL not loaded yet is taken from the system
// folder, never from beside the program on a stick.
template <class function>
function systemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// wchar_t is a UTF-16 unit on Windows, so our char16_t texts pass to the W functions as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The zero-terminated text of u16 as the W functions take it; valid as long as `s` lives.
inline const wchar_t* wz(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// UTF-8 to zero-terminated UTF-16 for a system call, NUL characters removed.
inline std::wstring u16w(std::string_view text) {
  std::u16string s = u16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(s.data()), s.size());
}

// UTF-16 from a system call to UTF-8; unpaired surrogates become U+FFFD.
inline std::string narrow(std::wstring_view text) {
  return narrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
