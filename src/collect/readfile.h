#pragma once
// Reads of whole small files and of the ends of logs into memory. Each goes through a
// waiting reader, so a file that stops answering costs the caller no more than the wait.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/source.h"
#include "base/waiting.h"
#include "sys/file.h"

// What a read brought, and why it ended early: the bytes that came before an error are kept.
struct fileBytes {
  std::string data;
  std::optional<error> err;  // none when the file was read to its end or to the bound
};

constexpr std::chrono::seconds readWait{10};

// At most max bytes from the start of a regular file.
fileBytes small(const std::string& path, int64_t max, std::chrono::nanoseconds wait = readWait);
// The same for a path in its exact system form, as a folder listing gives it.
fileBytes small(const sysPath& path, int64_t max, std::chrono::nanoseconds wait = readWait);

// At most the last n bytes of a regular file. When the file is longer than n, the part
// before the first line feed is dropped, so the text starts with a whole line.
fileBytes tail(const std::string& path, int64_t n, std::chrono::nanoseconds wait = readWait);

// Reads r through a waiting reader until its data ends or take wants no more (says false),
// handing every piece to take. Returns the error that ended the read early; the reading task
// is told to end on return.
std::optional<error> readPatiently(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop,
                                   const std::function<bool(std::span<const std::byte>)>& take);
