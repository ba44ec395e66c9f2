// qavpack's four commands, each returning its exit code.
#pragma once
#include <string>

#include "pack_settings.h"

namespace qavpack {

int pack(const PackOptions& o);
int list(const std::string& file, bool json);
int verify(const std::string& file, bool quiet);
int extract(const std::string& file, const std::string& dir, bool overwrite, bool quiet);

}  // namespace qavpack
