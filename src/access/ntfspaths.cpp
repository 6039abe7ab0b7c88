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
  // Freeing a record moves its sequence number on; the names that were in a freed folder
  // still carry the number it had, and The Sleuth Kit lists them in it.
  at.sequence = !e.inUse && e.sequence > 0 ? static_cast<uint16_t>(e.sequence - 1) : e.sequence;
  at.nameAt = static_cast<uint32_t>(std::min<size_t>(names_.size(), UINT32_MAX));
  at.nameLength = static_cast<uint32_t>(n->name.size());
  at.known = names_.size() + n->name.size() <= UINT32_MAX;
  if (at.known) names_ += n->name;
  stale_ = true;
}

const ntfsPathBook::node* ntfsPathBook::find(uint64_t entry) const {
  if (entry >= nodes_.size() || !nodes_[entry].known) return nullptr;
  return &nodes_[entry];
}

// The folder a reference leads to; null when the table has none there, or a folder whose
// sequence number moved on is another folder now, not the one meant.
const ntfsPathBook::node* ntfsPathBook::parentOf(uint64_t parent, uint16_t parentSequence) const {
  const node* up = find(parent);
  if (!up || (parentSequence != 0 && up->sequence != parentSequence)) return nullptr;
  return up;
}

std::string_view ntfsPathBook::nameOf(const node& n) const {
  return std::string_view(names_).substr(n.nameAt, n.nameLength);
}

// Follows the folder's parents up to the root, a folder that is not there, a folder judged
// before, or one met twice on the way (a loop), and judges every folder on the way at once:
// no folder is climbed through a second time, whatever the table's references do.
void ntfsPathBook::judge(uint64_t folder) const {
  std::vector<uint64_t> chain;
  reach end = reach::loop;
  int depth = 0;  // of the folder the chain hangs from
  for (uint64_t at = folder;;) {
    node& n = nodes_[at];
    if (n.end == reach::judging) break;  // met twice: a loop
    if (n.end != reach::unjudged) {
      end = n.end;
      depth = n.depth;
      break;
    }
    n.end = reach::judging;
    chain.push_back(at);
    if (n.parent == rootEntry || !parentOf(n.parent, n.parentSequence)) {
      end = n.parent == rootEntry ? reach::root : reach::orphan;
      break;
    }
    ++steps_;
    at = n.parent;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    node& n = nodes_[*it];
    // A chain deeper than any path can be goes round a loop too long to meet.
    if (end != reach::loop && ++depth >= deepest) end = reach::loop;
    n.end = end;
    n.depth = end == reach::loop ? 0 : static_cast<uint16_t>(depth);
  }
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
  if (parent == rootEntry) return std::string(name);
  const node* up = parentOf(parent, parentSequence);
  if (up && stale_) {
    for (node& n : nodes_) n.end = reach::unjudged;
    stale_ = false;
  }
  if (up && up->end == reach::unjudged) judge(parent);
  std::string out;
  // A loop names no folder truly: the name itself is all that is certain.
  if (!up || up->end != reach::root) out = "$OrphanFiles";
  std::vector<std::string_view> parts;
  if (up && up->end != reach::loop) {
    parts.reserve(up->depth);
    const node* n = up;
    for (int left = up->depth; left > 0; --left) {
      ++steps_;
      parts.push_back(nameOf(*n));
      if (left > 1) n = &nodes_[n->parent];
    }
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!out.empty()) out += separator;
    out += *it;
  }
  if (!out.empty()) out += separator;
  return out += name;
}

std::string ntfsPathBook::pathIn(uint64_t folder, uint16_t sequence, std::string_view name,
                                 char separator) const {
  return pathFrom(name, folder, sequence, separator);
}
