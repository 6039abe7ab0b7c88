#pragma once

#include <string_view>

#include "base/error.h"
#include "package/sink.h"
#include "sys/file.h"
#include "sys/randomaccess.h"

// Decrypts the one entry of a package into out, checking its password verification value
// first and its authentication code last. Reads only what the writer puts at fixed places:
// the local header, the zip64 field first among the extra fields, salt, value, data, code,
// and then that the end records stand right after the code with the comment filling the rest.
// The plain data reaches out before the code is checked; on failure the caller discards it.
// Anyone with the investigator's public key can make a package that opens, so every length
// and offset in it is checked against the file before it is used.
status unseal(randomAccess& package, std::string_view password, sink& out);
status unseal(osFile& package, std::string_view password, sink& out);
