// What qavpack prints on stdout: the listings, their JSON and the summaries.
// Pure: each returns the text, which the commands write.
#pragma once
#include <cstdint>
#include <string>

#include "archive.h"
#include "container.h"

namespace qavpack {

// --kind's names and the titles of the output kinds, by outputKind.
extern const char* const kKindNames[qav::kOutputKinds];
extern const char* const kKindTitles[qav::kOutputKinds];

// "YYYY-MM-DD HH:MM:SS" in UTC (`between` instead of the space, `zone`
// appended); "-" for no time.
std::string timeText(uint64_t fileTime, char between = ' ', const char* zone = "");

// A header text as a terminal may show it: control characters (C0, DEL, C1),
// which could move the cursor or recolour the screen, are written as \xNN;
// line and paragraph separators, direction controls (which reorder what
// follows) and unpaired surrogates as \u{XXXX}.
std::string shown(const std::u16string& text);

// `list` of a container and of an uninstaller, as text and as JSON.
std::string listText(const Opened& o);
std::string listJson(const std::u16string& path, const Opened& o);
std::string uninstallerText(const Opened& o);
std::string uninstallerJson(const std::u16string& path, const Opened& o);

// The closing lines of verify, pack and extract.
std::string verifySummary(const std::string& file, const Opened& o);
std::string packSummary(const std::u16string& out, int kind, const qav::ArchiveHeader& header,
                        uint64_t outputSize);
std::string extractSummary(const std::string& file, const qav::ArchiveHeader& header,
                           size_t existing, bool overwrite);

}  // namespace qavpack
