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

std::string_view ntfsPathBook::nameOf(const node& n) const {
  return std::string_view(names_).substr(n.nameAt, n.nameLength);
}

std::string ntfsPathBook::path(uint64_t entry, char separator) const {
  if (entry == rootEntry) return {};
  const node* n = find(entry);
  if (!n) return "$OrphanFiles";
  return pathFrom(nameOf(*n), n->parent, n->parentSequence, separator);
}

std::string ntfsPathBook::path(const ntfsName& name, char separator) const {
  return pathFrom(name.name, name.parent, name.parentSequence, separator);
}

std::string ntfsPathBook::pathFrom(std::string_view name, uint64_t parent, uint16_t parentSequence,
                                   char separator) const {
  std::vector<std::string_view> parts{name};
  bool rooted = false;
  int depth = 0;
  for (;;) {
    if (parent == rootEntry) {
      rooted = true;
      break;
    }
    const node* up = find(parent);
    // A folder whose sequence number moved on is another folder now, not this name's.
    if (!up || (parentSequence != 0 && up->sequence != parentSequence)) break;
    if (++depth == deepest) break;
    parts.push_back(nameOf(*up));
    parent = up->parent;
    parentSequence = up->parentSequence;
  }
  // A loop names no folder truly: the name itself is all that is certain.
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
  return pathFrom(name, folder, sequence, separator);
}
