// The install's plan: everything the installer stub decides before it
// touches the disk, from the package's header, its switches and what the stub
// found out about the machine. The stub gathers the facts, asks here, and
// carries the plan out; no Windows calls, so the tests check every rule.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "setup_cmdline.h"
#include "uninstall_record.h"

namespace qav {

// What the stub found out about the machine. Folders without a "\" at the
// end; empty when the system has none.
struct InstallFacts {
  std::u16string ownPath;        // the package's own file, short names resolved
  std::u16string programFiles;   // the system's Program Files folder (never the environment's)
  std::u16string windowsFolder;  // the system's Windows folder (the same for every session)
  bool runsAsSystem = false;     // the local system account: deployment tools
  // Folders many programs or users share (Program Files (x86), ProgramData,
  // the user's profile, ...), which /D= may not name itself; and the folder
  // of the profiles (Users), which it may name neither, nor a profile in it.
  std::vector<std::u16string> sharedFolders;
  std::u16string profilesFolder;
};

struct PlannedShortcut {
  ItemKind kind = ItemKind::File;  // DesktopShortcut, ProgramsShortcut, StartupShortcut
  const char16_t* folder = u"";    // the special folder's key ("Desktop"), "AllUsers" before it with allUsers
  const char16_t* caption = u"";   // the status line, before its result
};

struct InstallPlan {
  // A refusal: nothing is done. exitCode is then not kExitSuccess, and
  // message says why (a person sees it unless the code is kExitBadCommandLine,
  // which only the log gets).
  int exitCode = kExitSuccess;
  std::u16string message;
  bool refused() const { return exitCode != kExitSuccess; }

  bool setup = false;       // an install package (else a self-extracting file)
  std::u16string appName;   // the main program's base name
  std::u16string target;    // the folder the files go to, ending with "\"
  std::u16string base;      // the folder it is made in: nothing below it on the way may be a link
  std::u16string question;  // asked (Yes / No) before anything is done; empty: none
  bool allUsers = false;    // the shortcuts (and the uninstaller's) in the all-users folders
  bool entryPerMachine = false;  // the Uninstall entry's first choice of hive (per user when it may not)
  bool closePrograms = false;    // programs running from the target close first
  bool leaveUninstaller = false;

  // After the files, in this order.
  std::u16string iconType;      // a built-in icon to write into the target ("cmd"), or empty
  std::u16string iconLocation;  // the shortcuts' icon (with iconType: its file in the target)
  std::u16string shortcutTarget, workFolder;
  PlannedShortcut shortcuts[3];  // the first shortcutCount of them, in this order
  uint8_t shortcutCount = 0;
  std::u16string shortcutFile;  // each shortcut's file name in its folder
  bool shortcutNameOk = true;   // false: the name is no plain file name, the shortcuts fail
  std::vector<std::u16string> components;  // packed files to register, in table order
  std::u16string postCommand;               // as the header has it; empty: none
  std::u16string postProgram, postParameters;  // postProgram empty: nothing to start
  bool postStarts = false;  // false with /S: nothing may wait for a person
};

InstallPlan planInstall(const ArchiveHeader& header, const SetupArgs& args, const InstallFacts& facts);

// ---- rules of the plan that depend only on texts ----------------------------

// True when folder (a target in its normal form, "X:\a\b\") is a folder
// the facts name as shared, Program Files or the Windows folder itself, the
// profiles folder or a profile directly in it. A folder below them is not.
bool isSharedFolder(const std::u16string& folder, const InstallFacts& facts);

// True for an install folder name that stays inside the program-files folder:
// not empty, and accepted by the one install-folder rule (install_folder.h)
// that the settings dialog applies too.
bool staysInside(const std::u16string& folderName);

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
void splitCommand(const std::u16string& command, std::u16string& program, std::u16string& parameters);

// The file the post-extract command's program names, never left to a search:
// an absolute path as it is ("C:\x\a.exe", "\\server\a.exe"), a path from the
// root on the target's drive ("\x\a.exe"), anything else inside the target
// folder, which ends with "\".
std::u16string commandProgramPath(const std::u16string& target, const std::u16string& program);

}  // namespace qav
