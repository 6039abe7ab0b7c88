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

  // Remembers an entry's main name and folder; an entry without a name is left out.
  void add(const ntfsEntry& e);

  // The entry's path below the volume's root, joined by `separator`, without a leading one
  // ("Windows\System32\cmd.exe"); "" for the root. A name whose folder is gone, was reused
  // by another entry since (its sequence number moved on) or never leads to the root (a
  // loop in damaged references) stands under "$OrphanFiles", as The Sleuth Kit shows it.
  std::string path(uint64_t entry, char separator) const;
  // The path of one name of an entry, judged as path() judges an entry's main name: a hard
  // link stands in its own folder.
  std::string path(const ntfsName& name, char separator) const;

  // The path of `name` in the folder `folder` as it was when the folder had `sequence`
  // (a change journal's record names a file so): under "$OrphanFiles" when the table has
  // no such folder, or another folder since took its entry.
  std::string pathIn(uint64_t folder, uint16_t sequence, std::string_view name, char separator) const;

 private:
  struct node {
    uint64_t parent = 0;
    uint32_t nameAt = 0, nameLength = 0;
    uint16_t sequence = 0, parentSequence = 0;
    bool known = false;
  };
  const node* find(uint64_t entry) const;
  std::string_view nameOf(const node& n) const;
  std::string pathFrom(std::string_view name, uint64_t parent, uint16_t parentSequence, char separator) const;

  std::vector<node> nodes_;  // by entry number
  std::string names_;        // every name, one after the other
};
