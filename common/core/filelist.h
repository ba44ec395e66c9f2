// The selection of files to pack, as the multi-select file picker (or the
// command line) delivers it, turned into a folder and bare names.
#pragma once
#include <string>
#include <vector>

#include "file_system.h"

namespace qav {

struct Selection {
  std::u16string folder;             // always ends with "\" (unless empty)
  std::vector<std::u16string> names; // in the order delivered
};

// "folder NUL name1 NUL name2 ..." or one full path. Empty parts are dropped.
Selection parseSelection(const std::u16string& text);

// The name proposed for the archive: the first name without its last extension.
std::u16string defaultOutputName(const std::u16string& firstName);

// Full paths (from a drop or the command line) as a selection: the folder of
// the first path, then every path's bare name; the other paths' folders are
// dropped, as the picker's selection has only one folder.
std::u16string selectionOfPaths(const std::vector<std::u16string>& paths);

// What a selection packs once the kind of each selected name is known.
struct PackPlan {
  struct Item {
    std::u16string name;  // under `root`; "" with `folder`: everything `root` holds
    bool folder = false;  // walked with its whole tree
  };
  std::u16string root;             // the table's paths are relative to it; ends in "\"
  std::u16string outputFolder;     // where the archive is proposed; ends in "\"
  std::u16string defaultBaseName;  // the proposed archive name
  std::vector<Item> items;
  // A selected name that is a link or junction (never followed); "" when none.
  std::u16string link;
};

// One folder alone packs what it holds, so that its tree restores and installs
// as it is: the archive is proposed beside it under the folder's name. Anything
// else packs the names themselves, folders with their trees, from the
// selection's folder. `kinds` holds one kind per name.
PackPlan planPack(const Selection& selection, const std::vector<PathKind>& kinds);

}  // namespace qav
