#include "access/ntfspaths.h"

#include <algorithm>

namespace {

// NTFS paths hold at most 32,767 UTF-16 units, so a real chain of folders is shorter than
// this; a longer one goes round in a loop.
constexpr int deepest = 16384;

int preference(uint8_t space) {
  switch (space) {
    case 1:  // Windows
    case 3:  // Windows and DOS in one
      return 0;
    case 0:  // POSIX
      return 1;
    default:  // DOS short name
      return 2;
  }
}

}  // namespace

const ntfsName* mainName(const ntfsEntry& e) {
  const ntfsName* best = nullptr;
  for (const ntfsName& n : e.names)
    if (!best || preference(n.space) < preference(best->space)) best = &n;
  return best;
}

void ntfsPathBook::add(const ntfsEntry& e) {
  const ntfsName* n = mainName(e);
  if (!n) return;
  if (e.index >= nodes_.size()) nodes_.resize(std::max<size_t>(e.index + 1, nodes_.size() * 2));
  node& at = nodes_[e.index];
  at.parent = n->parent;
  at.parentSequence = n->parentSequence;
  at.sequence = e.sequence;
  at.nameAt = static_cast<uint32_t>(std::min<size_t>(names_.size(), UINT32_MAX));
  at.nameLength = static_cast<uint32_t>(n->name.size());
  at.known = names_.size() + n->name.size() <= UINT32_MAX;
  if (at.known) names_ += n->name;
}

const ntfsPathBook::node* ntfsPathBook::find(uint64_t entry) const {
  if (entry >= nodes_.size() || !nodes_[entry].known) return nullptr;
  return &nodes_[entry];
}

std::string ntfsPathBook::path(uint64_t entry, char separator) const {
  if (entry == rootEntry) return {};
  std::vector<std::string_view> parts;
  const node* n = find(entry);
  bool rooted = false;
  int depth = 0;
  for (; n && depth < deepest; ++depth) {
    parts.push_back(std::string_view(names_).substr(n->nameAt, n->nameLength));
    if (n->parent == rootEntry) {
      rooted = true;
      break;
    }
    const node* up = find(n->parent);
    // A folder whose sequence number moved on is another folder now, not this name's.
    if (!up || (n->parentSequence != 0 && up->sequence != n->parentSequence)) break;
    n = up;
  }
  // A loop names no folder truly: the entry's own name is all that is certain.
  if (depth == deepest) parts.resize(1);
  std::string out = rooted ? std::string() : std::string("$OrphanFiles");
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!out.empty()) out += separator;
    out += *it;
  }
  return out;
}

std::string ntfsPathBook::pathIn(uint64_t folder, uint16_t sequence, std::string_view name,
                                 char separator) const {
  const node* n = find(folder);
  std::string out;
  if (folder == rootEntry)
    out = "";
  else if (!n || (sequence != 0 && n->sequence != sequence))
    out = "$OrphanFiles";
  else
    out = path(folder, separator);
  if (!out.empty()) out += separator;
  return out + std::string(name);
}
