#pragma once

#include <string_view>

#include "base/error.h"
#include "package/sink.h"
#include "sys/file.h"

// Decrypts the one entry of a package into out, checking its password verification value
// first and its authentication code last. Reads only what the writer puts at fixed places:
// the local header, the zip64 field first among the extra fields, salt, value, data, code.
// The plain data reaches out before the code is checked; on failure the caller discards it.
status unseal(osFile& package, std::string_view password, sink& out);
