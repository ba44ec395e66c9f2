// The Win32 half of the folder-tree walk (tree_walk.h): lists one folder with
// FindFirstFileExW and reports reparse points (symbolic links, junctions,
// mount points) as links, so that the walk refuses them instead of following.
#pragma once
#include "tree_walk.h"

namespace qav::win {

class Win32FolderLister final : public FolderLister {
 public:
  bool list(const std::u16string& folder, std::vector<FolderItem>& items) override;
};

}  // namespace qav::win
