#include "collectors/activity/deletedrecord.h"

#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/text.h"

namespace {

constexpr std::string_view longPrefix = "\\\\?\\";
constexpr std::string_view binFolder = "$recycle.bin";

std::vector<std::string_view> elements(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t cut = path.find_first_of("\\/");
    if (cut != 0) out.push_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return out;
}

bool isDrive(std::string_view element) {
  return element.size() == 2 && element[1] == ':' &&
         ((element[0] >= 'A' && element[0] <= 'Z') || (element[0] >= 'a' && element[0] <= 'z'));
}

}  // namespace

deletedFile deletedRecord(const recycleRecord& r, std::string_view at) {
  deletedFile d;
  d.Path = validUTF8(r.path);
  d.Size = r.size;
  d.Deleted = filetimeText(r.deleted);
  if (startsWith(at, longPrefix)) at.remove_prefix(longPrefix.size());
  std::vector<std::string_view> parts = elements(at);
  if (parts.empty()) return d;
  d.IndexFile = validUTF8(parts.back());
  if (isDrive(parts.front())) d.Drive = std::string(parts.front());
  // The SID folder is the one right under the bin, and the record lies in it.
  for (size_t i = 0; i + 2 < parts.size(); ++i)
    if (lower(parts[i]) == binFolder) {
      d.UserSid = validUTF8(parts[i + 1]);
      break;
    }
  return d;
}
