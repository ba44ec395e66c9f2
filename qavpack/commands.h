// qavpack's commands, each returning its exit code.
#pragma once
#include <string>

#include "pack_settings.h"

namespace qavpack {

int pack(const PackOptions& o);
int list(const std::string& file, bool json);
int verify(const std::string& file, bool quiet);
struct ManifestOptions {
  std::string id, version, url;
};
int manifest(const std::string& file, const ManifestOptions& o);
int extract(const std::string& file, const std::string& dir, bool overwrite, bool quiet);

}  // namespace qavpack
