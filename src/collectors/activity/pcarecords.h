#pragma once
// The entries of one of the Program Compatibility Assistant's files as records of
// traces/pca.jsonl.

#include <string_view>
#include <vector>

#include "access/pcalaunch.h"
#include "records/pcalaunch.h"

// `source` is the file's own name, which tells the launch list from the general database.
std::vector<pcaLaunch> pcaRecords(const pcaFile& f, std::string_view source);
