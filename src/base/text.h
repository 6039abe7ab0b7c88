#pragma once
// Text helpers shared by every part of the program. Texts are UTF-8 std::string.

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The printf checks of the compiler for our own printf-like functions; MinGW's C99
// printf is the one in use there (see __USE_MINGW_ANSI_STDIO in the build).
#ifdef _WIN32
#define QUILLMOR_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define QUILLMOR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

// printf into a std::string.
std::string strf(const char* format, ...) QUILLMOR_PRINTF(1, 2);
std::string vstrf(const char* format, va_list args);

// Length of the valid UTF-8 sequence at the start of text; 0 when none starts there,
// also for an empty text.
size_t utf8Sequence(std::string_view text);

// The text with every run of invalid UTF-8 bytes replaced by one "?".
std::string validUTF8(std::string_view text);

// The one way texts are cut: made valid, then at most n code points, "…" appended when cut.
std::string shortText(std::string_view text, size_t n);

// Number of code points of valid UTF-8 text.
size_t codePoints(std::string_view text);

// Durations with unit letters, as people read them: 4m0s, 1.25s, 40ms, 1h0m0.01s.
std::string durationText(std::chrono::nanoseconds d);
// The same, rounded to a multiple of the unit first (10ms for step times, 1s for the run).
std::string durationText(std::chrono::nanoseconds d, std::chrono::nanoseconds unit);

// ASCII lower case; other bytes stay as they are.
std::string lower(std::string_view text);

// Double-quoted with escapes, for values shown in messages.
std::string quoted(std::string_view text);

// Without white space (blank, tab, line breaks) at both ends.
std::string trimmed(std::string_view text);

// The lines of a text split at "\n", each without white space at both ends; a text without
// a line feed is one line.
std::vector<std::string> trimmedLines(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

// Lower-case hexadecimal of bytes.
std::string hexText(std::span<const std::byte> bytes);
