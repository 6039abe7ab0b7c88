#pragma once
// The folder tree of a file table, rebuilt from each entry's parent reference: the file
// table names every file once, in no order, and says only which folder holds it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/ntfs.h"

// The name an entry is known by: its Windows name rather than its short one; null when it
// has none (an extension record, a damaged one).
const ntfsName* mainName(const ntfsEntry& e);

class ntfsPathBook {
 public:
  static constexpr uint64_t rootEntry = 5;

  // Remembers an entry's main name and folder; an entry without a name is left out. A freed
  // entry stands as the folder it was before it was freed.
  void add(const ntfsEntry& e);

  // The entry's path below the volume's root, joined by `separator`, without a leading one
  // ("Windows\System32\cmd.exe"); "" for the root. A name whose folder is gone, was reused
  // by another entry since (its sequence number moved on) or never leads to the root (a
  // loop in damaged references) stands under "$OrphanFiles", as The Sleuth Kit shows it.
  // Each folder's way up is judged once, so a table costs time in proportion to its entries
  // and the paths asked, however its references go round.
  std::string path(uint64_t entry, char separator) const;
  // The path of one name of an entry, judged as path() judges an entry's main name: a hard
  // link stands in its own folder.
  std::string path(const ntfsName& name, char separator) const;

  // The path of `name` in the folder `folder` as it was when the folder had `sequence`
  // (a change journal's record names a file so): under "$OrphanFiles" when the table has
  // no such folder, or another folder since took its entry.
  std::string pathIn(uint64_t folder, uint16_t sequence, std::string_view name, char separator) const;

  // The parent references followed so far, in judging folders and in building paths: a
  // damaged or hostile table costs work in proportion to its entries and the paths' length.
  uint64_t stepsTaken() const { return steps_; }

 private:
  // Where a folder's chain of parents ends, judged once for each folder and kept until the
  // next add(); paths are read and judged from one thread at a time.
  enum class reach : uint8_t { unjudged, judging, root, orphan, loop };
  struct node {
    uint64_t parent = 0;
    uint32_t nameAt = 0, nameLength = 0;
    uint16_t sequence = 0, parentSequence = 0;
    bool known = false;
    reach end = reach::unjudged;
    uint16_t depth = 0;  // names in the folder's path, its own included; never past deepest
  };
  const node* find(uint64_t entry) const;
  const node* parentOf(uint64_t parent, uint16_t parentSequence) const;
  void judge(uint64_t folder) const;
  std::string_view nameOf(const node& n) const;
  std::string pathFrom(std::string_view name, uint64_t parent, uint16_t parentSequence, char separator) const;

  mutable std::vector<node> nodes_;  // by entry number; their judgement fills in as paths are asked
  std::string names_;                // every name, one after the other
  mutable bool stale_ = false;       // an add() came after folders were judged
  mutable uint64_t steps_ = 0;
};
