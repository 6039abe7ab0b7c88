#pragma once
// The one place where collected data goes: an inner ZIP archive written into the encrypted
// entry of the package file, with a size limit, unique safe names and a manifest entry with
// the SHA-256 of every file. The file is named ".partial" until it is closed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/source.h"
#include "base/waiting.h"
#include "package/jsonout.h"
#include "package/sealed.h"
#include "package/zipwriter.h"
#include "sys/file.h"

// One manifest entry.
struct item {
  std::string Path;
  std::string Source;  // where on the examined machine the data came from; empty for our own
  int64_t Size = 0;
  std::string SHA256;
  std::string Modified;   // UTC RFC 3339; empty when no time was given
  std::string Truncated;  // why the copy ended early
};

void to_json(nlohmann::ordered_json& j, const item& i);

using timePoint = std::chrono::system_clock::time_point;

struct closedPackage {
  std::string sha256;
  int64_t size = 0;
};

class bundle {
 public:
  // How long one piece of a copied file may take to arrive.
  static constexpr std::chrono::seconds pieceWait{30};

  ~bundle();
  bundle(const bundle&) = delete;
  bundle& operator=(const bundle&) = delete;

  // Copies everything the reader yields into a new entry. The copy waits at most
  // `wait` per piece and ends when `stop` is requested; what came stays in the entry.
  status add(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
             anyStop stop, std::shared_ptr<source> reader, std::chrono::nanoseconds wait = pieceWait);
  // An entry from bytes in memory, stamped now.
  status bytes(std::string_view name, std::span<const std::byte> data);
  // An entry from a file of the machine already read into memory, with its path and time.
  status bytesOf(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
                 std::span<const std::byte> data);
  status bytes(std::string_view name, std::string_view text);
  // The value as indented JSON.
  status json(std::string_view name, const nlohmann::ordered_json& value);
  // One compact JSON object per line; a record that fails to encode writes nothing.
  template <class record>
  status lines(std::string_view name, const std::vector<record>& records);

  // Finishes both archives, computes the SHA-256 of the whole file and gives it its final
  // name. On failure the ".partial" file stays where it is. Only the first call does
  // this, and none after abandon.
  result<closedPackage> close(std::string_view comment);
  // Gives the package up: closes and deletes the partial file; true when it did. Takes no
  // lock, since the person's second Ctrl+C may come while a copy holds it; the process
  // ends right after. Close and abandon exclude each other and the first to start wins:
  // once close has begun, abandon leaves the package alone and answers false, so that a
  // late Ctrl+C never takes away a package that is being finished or already is.
  bool abandon();
  // Lets the summary files in after the steps have used the room.
  void raiseLimit(int64_t by);

  const std::string& finalPath() const { return final_; }
  const std::string& tmpPath() const { return tmp_; }
  std::vector<item> items() const;
  int64_t total() const;

 private:
  friend result<std::shared_ptr<bundle>> openBundle(const std::string&, const std::string&, std::string_view,
                                                    int64_t);
  bundle() = default;
  class meter;
  // The entry's unique clean name; a name that cannot be an entry is refused alone.
  result<std::string> entryName(std::string_view name);
  // One entry, from the checks every entry passes to its manifest record; copy feeds the
  // meter and says why it stopped early, if it did. size is given when known beforehand.
  status entry(std::string_view name, std::string_view sourcePath, std::optional<timePoint> modified,
               const std::function<std::optional<error>(meter&)>& copy, std::optional<uint64_t> size = {});

  // Open until close or abandon claims the package; the other then stays out.
  enum class ending { open, closing, abandoned };
  std::atomic<ending> end_{ending::open};

  mutable std::mutex mu;
  osFile file;
  std::optional<sealed> out;
  std::optional<zipWriter> zw;
  std::string tmp_, final_;
  int64_t total_ = 0;
  int64_t limit_ = 0;
  std::set<std::string> names;        // every name given out, in lower case
  std::map<std::string, int> suffix;  // per clean name, the next number to try
  std::vector<item> items_;
  std::optional<error> broken;
  std::vector<std::byte> copyBuf;  // the copy buffer of add
};

result<std::shared_ptr<bundle>> openBundle(const std::string& folder, const std::string& fileName,
                                           std::string_view password, int64_t limit);

template <class record>
status bundle::lines(std::string_view name, const std::vector<record>& records) {
  std::string text;
  try {
    for (const auto& r : records) text += jsonLine(nlohmann::ordered_json(r));
  } catch (const std::exception& e) {
    return std::unexpected(error{{}, {}, 0, e.what()});
  }
  return bytes(name, text);
}
