// The winget installer manifest `qavpack manifest` prints for an install
// package: its digest, the installer's switches and exit codes, and the name
// of the Uninstall entry it writes (winget's ProductCode), by which winget and
// Intune find it installed. Pure: the command supplies the digest.
#pragma once
#include <string>

#include "archive.h"

namespace qavpack {

// The program-files folder the ProductCode assumes: the installer writes its
// entry under a key named after the folder it actually installs to.
inline constexpr char16_t kDefaultProgramFiles[] = u"C:\\Program Files";

struct ManifestFacts {
  std::u16string file;  // the package's file name, for the heading comment
  std::string sha256;   // 64 hex digits
  std::string id, version, url;  // empty: a <placeholder> to fill in
};

// The folder text under the program-files folder, as the installer takes it:
// the header's, else the main program's name. Only for a package that goes there.
std::u16string programFilesFolderText(const qav::ArchiveHeader& h);

// The folder an install package goes to when no /D= is given; "" when that
// depends on where the installer is run from (a folder beside it).
std::u16string defaultInstallFolder(const qav::ArchiveHeader& h,
                                    const std::u16string& programFiles = kDefaultProgramFiles);

// The manifest as YAML (ManifestType installer). Only for a header of an
// install package whose install folder the installer accepts.
std::string wingetManifest(const qav::ArchiveHeader& h, const ManifestFacts& facts);

}  // namespace qavpack
