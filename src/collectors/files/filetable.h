#pragma once

#include <string>

#include "collect/rawcopy.h"

class step;

// The NTFS file table of the Windows folder's volume, read from the volume itself, as
// "ntfs/$MFT"; with -full also the transaction log "ntfs/$LogFile" and the change journal's
// data "ntfs/$J" from its first allocated byte, whose offset goes into "ntfs/$J.offset".
// Without administrator rights, or on a volume that is not NTFS, one note and nothing else.
void stepFileTable(step& s);

// The same for the volume device given, opened by open.
void collectFileTable(step& s, const std::string& device, const volumeOpener& open);
