// The installer's decisions that depend only on texts: where the files go,
// which entries are components, which built-in icon a main program gets, and
// how the post-extract command splits. No Windows calls, so the tests can
// check them directly.
#pragma once
#include <string>

namespace qavstub {

// True for an install folder name that stays inside the program-files folder:
// not empty, and accepted by the one install-folder rule of the core
// (install_folder.h) that the settings dialog applies too.
bool staysInside(const std::u16string& folderName);

// programFiles + "\" + folderName + "\", with a single "\" at the joints and
// between the names (runs of "\" collapse). Only for a folder name
// staysInside() accepts.
std::u16string programFilesTarget(std::u16string programFiles, const std::u16string& folderName);

// The folder beside the executable named after it: drive, folder and base name
// of ownPath, then "\" (D:\dl\tools_self.exe gives D:\dl\tools_self\).
std::u16string selfExtractTarget(const std::u16string& ownPath);

// True for an entry to register: its last four characters are ".dll" or
// ".ocx" in any letter case (so "c.dll.bak" is not one).
bool isComponent(const std::u16string& name);

// The built-in icon for a main program when the package uses the default icon:
// up to three letters of its extension in lower case, "bat" read as "cmd"
// (run.bat -> "cmd", report.docx -> "doc").
std::u16string defaultIconType(const std::u16string& mainProgram);

// The post-extract command split into its program and its parameters. A
// program in double quotes runs to the closing quote (to the end when there is
// none) and may hold spaces; the parameters are what follows the quote. An
// unquoted program ends at the first space; the parameters are the rest from
// that space on, the space included ("" when there is none).
void splitCommand(const std::u16string& command, std::u16string& program,
                  std::u16string& parameters);

// The file the post-extract command's program names, never left to a search:
// an absolute path as it is ("C:\x\a.exe", "\\server\a.exe"), a path from the
// root on the target's drive ("\x\a.exe"), anything else inside the target
// folder, which ends with "\".
std::u16string commandProgramPath(const std::u16string& target, const std::u16string& program);

}  // namespace qavstub
