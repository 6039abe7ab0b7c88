// An event log file whose chunks are the fuzzer's bytes behind a well-formed file header:
// every record the library finds is rendered and read as an event.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "access/evtx.h"
#include "base/spansource.h"
#include "collectors/logs/eventread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::byte> file(evtxHeaderBytes);
  auto put = [&](size_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) file[at++] = static_cast<std::byte>(b);
  };
  put(0, {'E', 'l', 'f', 'F', 'i', 'l', 'e', 0});
  put(32, {0x80, 0, 0, 0, 1, 0, 3, 0, 0, 0x10, 1, 0});  // header size, version 3.1, block, one chunk
  file.resize(evtxHeaderBytes + size);
  if (size > 0) std::memcpy(file.data() + evtxHeaderBytes, data, size);
  spanSource in(file);
  auto read = readEvtx(
      in,
      [](const evtxRecord& r) {
        if (r.xml.size() > evtxRecordXmlMax) __builtin_trap();
        (void)readEvent(r.xml);
        return true;
      },
      [](const std::string&) {});
  if (!read || !*read) __builtin_trap();  // the header is whole
  return 0;
}
