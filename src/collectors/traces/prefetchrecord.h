#pragma once
// A Prefetch file as the record of traces/prefetch.jsonl: the program's own loaded file gives
// its path, shown with the drive letter of its volume where the machine's volumes are known.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "access/prefetch.h"
#include "records/prefetchrun.h"

// Windows keeps no more of the executable's name in a Prefetch file.
inline constexpr size_t prefetchNameMax = 29;

// `drives` maps a volume's serial number to its drive ("C:"). The path is the first loaded
// file whose last element is the executable (or begins with it, when Windows cut the name);
// empty when none is. A path on one of the file's own volumes whose serial `drives` knows
// begins with that drive instead of the volume's device path.
prefetchRun prefetchRecord(const prefetchFile& f, std::string_view fileName,
                           const std::map<uint32_t, std::string>& drives);
