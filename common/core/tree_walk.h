// Walking a folder tree into an archive table: the order (a folder's entry
// before what it holds, each folder's items sorted by name as Windows compares
// names, sub-folders walked where they fall in that order) and what is refused
// (a link or junction anywhere inside, a folder that cannot be listed, and
// every name or size the table refuses). The platform only lists one folder at
// a time through FolderLister; the Win32 lister is in common/win, shared by
// qav and qavpack's Windows build.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "file_system.h"

namespace qav {

// One item of a folder as the platform reports it; `kind` is Link for any
// reparse point or symbolic link, which the walk never follows.
struct FolderItem {
  std::u16string name;  // leaf name
  PathKind kind = PathKind::File;
  uint64_t size = 0, accessTime = 0, writeTime = 0;
};

class FolderLister {
 public:
  // The items of `folder` (a full path ending in "\"), without "." and "..",
  // in any order. False when the folder cannot be listed.
  virtual bool list(const std::u16string& folder, std::vector<FolderItem>& items) = 0;

 protected:
  ~FolderLister() = default;
};

enum class WalkProblem : uint8_t {
  None,
  Link,        // subject: a link or junction inside the tree
  Unreadable,  // subject: a folder that could not be listed
  Table,       // the table refused an entry: see `archive`
};

struct WalkError {
  WalkProblem problem = WalkProblem::None;
  std::u16string subject;  // relative path inside the packed tree
  ArchiveError archive;
  bool ok() const { return problem == WalkProblem::None; }
};

// A message for the user naming the path; empty for None.
std::u16string describeWalkError(const WalkError& error);

// The order of a folder's items in the table: by name as Windows compares
// names (upcased), ties (only possible off Windows) by the exact units.
void sortFolderItems(std::vector<FolderItem>& items);

// Appends the folder `root` + `relative` and everything under it to `entries`.
// `root` ends in "\"; `relative` is the folder's path inside the table, or ""
// to append only what `root` holds (the folder itself gets no entry then).
// On refusal `entries` is left as it was.
WalkError appendTree(FolderLister& lister, const std::u16string& root,
                     const std::u16string& relative, std::vector<ArchiveEntry>& entries);

}  // namespace qav
