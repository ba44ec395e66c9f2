// The installer stub image an .exe container starts with: the one built into
// this program, a qavstub.exe (or qavstub_full.exe) beside it, the build's, or
// --stub FILE.
#pragma once
#include <optional>
#include <string>

#include "archive.h"

#include "exit_codes.h"

namespace qavpack {

// The shape every stub image has: at most kMaxFullImageSize bytes, "MZ" first,
// a zero last, and nothing behind its sections (so that the readers find the
// archive over that byte).
bool isStubImage(const std::string& image);

// Loads the stub `given` as it is, or, when "", the image the container needs
// (`full`: needsFullImage), the first one found; `from` names the file it came
// from ("" for the one built in).
std::optional<Failure> loadStub(const std::string& given, bool full, std::string& image,
                                std::string& from);

// A QAV stub that does not list "ZQAV" (or, for a tree container, "TQAV")
// among its formats predates such containers and refuses one on the user's
// machine, long after the pack succeeded: refused here instead. A stub without our version resource is
// somebody else's, and its business.
std::optional<Failure> stubReads(const std::string& image, const std::string& from,
                                 const qav::ArchiveHeader& header);

}  // namespace qavpack
