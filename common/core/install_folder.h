// The one rule for the install folder text of an install package that goes
// under the program-files folder, shared by the settings dialog, the stub and
// the command-line packer: the text is one or more plain folder names below
// that folder, separated by "\". A run of "\" counts as one (as the stub's
// target computation collapses it), and one "\" may open or close the text.
// The installer runs with administrator rights: a text that could name a
// place outside the program-files folder, or a name Windows would not keep as
// written, is refused before any package is made or installed.
#pragma once
#include <string>

namespace qav {

// Why an install folder text is refused.
enum class InstallFolderProblem {
  None,
  ParentFolder,            // a ".." part (any part made only of dots and spaces, 2+ dots)
  DriveOrColon,            // "C:\x", "C:x", "a:b"
  LeadingDoubleBackslash,  // no longer reported: a run of "\" is collapsed
  BadName,                 // a part Windows would not keep as written: forbidden
                           // character ("/" among them), trailing dot or space,
                           // a device name such as CON
  NoFolderName,            // nothing but "\"
};

// The problem of a folder text; None for an acceptable one. An empty text is
// acceptable here: the installer then uses its main program's name, which must
// pass the same rule.
InstallFolderProblem checkInstallFolder(const std::u16string& text);

// The folder names of an acceptable text, joined by single "\", without a
// leading or trailing one ("\\Acme\\\\Tool\\" gives "Acme\\Tool").
std::u16string normalInstallFolder(const std::u16string& text);

// programFiles + "\" + the normal folder text + "\", one "\" at each joint.
// Only for a non-empty text that checkInstallFolder() accepts.
std::u16string installFolderTarget(std::u16string programFiles, const std::u16string& text);

}  // namespace qav
