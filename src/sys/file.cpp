#include "sys/file.h"

#include <algorithm>

sysPath pathOf(std::string_view text) { return sysPath{std::string(text), toNative(text)}; }

nativeString joinNative(const nativeString& folder, const nativeString& name) {
  auto separator = static_cast<nativeString::value_type>(pathSeparator());
  if (folder.empty()) return name;
  if (folder.back() == separator || folder.back() == '/') return folder + name;
  return folder + separator + name;
}

folderListing gatherListing(const std::function<listingStep()>& next) {
  folderListing listing;
  for (;;) {
    listingStep got = next();
    if (got.entry && got.entry->exact != toNative(".") && got.entry->exact != toNative(".."))
      listing.entries.push_back(std::move(*got.entry));
    if (got.err) {
      listing.brokeOff = std::move(got.err);
      break;
    }
    if (!got.entry) break;
  }
  // Two exact names may share one UTF-8 text; their exact forms keep the order stable.
  std::sort(listing.entries.begin(), listing.entries.end(), [](const folderEntry& a, const folderEntry& b) {
    return a.name != b.name ? a.name < b.name : a.exact < b.exact;
  });
  return listing;
}

void osFile::close() { handle_.reset(); }

bool osFile::isOpen() const { return static_cast<bool>(handle_); }

result<std::vector<std::string>> listFolder(const std::string& path) {
  auto listing = readFolder(pathOf(path));
  if (!listing) return std::unexpected(listing.error());
  if (listing->brokeOff) return std::unexpected(*listing->brokeOff);
  std::vector<std::string> names;
  for (const folderEntry& e : listing->entries) names.push_back(e.name);
  return names;
}
