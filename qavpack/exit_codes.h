// How a refusal of the core becomes qavpack's exit code and the line it
// prints: every mapping in one place, so that a new refusal is one case here.
#pragma once
#include <string>

#include "archive.h"
#include "engine.h"
#include "qavpack.h"
#include "uninstall_record.h"

namespace qavpack {

// A failure that ends the command: its exit code and the line to print.
struct Failure {
  int code;
  std::string message;
};

// What the archive reader or writer refused. While packing, a count or a name
// the format cannot hold is the files' limit, not damage.
Failure archiveFailure(const qav::ArchiveError& e, const std::u16string& file, bool packing = false);
// What the engine refused, for the container `archive`.
Failure engineFailure(const qav::EngineError& e, const std::u16string& archive);
// What the uninstaller record's reader refused in `file`.
Failure recordFailure(const qav::RecordError& e, const std::u16string& file);

// Two names Windows takes for one file.
std::string twiceText(const std::u16string& name);

}  // namespace qavpack
