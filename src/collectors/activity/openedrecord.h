#pragma once
// A shortcut as the record of a file a user opened.

#include <string>

#include "access/shortcut.h"
#include "records/openedfile.h"

// `user` owns the profile, `link` names the shortcut (its file, or the jump list and entry),
// `opened` is when it was last opened, in stamp form.
fileOpened openedRecord(const shortcutFile& s, const std::string& user, const std::string& link,
                        const std::string& opened);
