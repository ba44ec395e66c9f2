// qavpack's commands, each returning its exit code.
#pragma once
#include <functional>
#include <string>

#include "pack_settings.h"

namespace qavpack {

// `afterListing` runs between the listing of the files and their reading (tests).
int pack(const PackOptions& o, const std::function<void()>& afterListing = {});
int list(const std::string& file, bool json);
int verify(const std::string& file, bool quiet);
struct ManifestOptions {
  std::string id, version, url;
};
int manifest(const std::string& file, const ManifestOptions& o);
int extract(const std::string& file, const std::string& dir, bool overwrite, bool quiet);

}  // namespace qavpack
