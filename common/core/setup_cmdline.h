// The unattended side of an install package, a self-extracting file and an
// uninstaller: the switches a deployment script passes, the install folder it
// may name, and the lines of the log it reads afterwards. Pure text rules; the
// stub carries them out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qav {

// The exit codes a deployment tool reads, the same for the installer, the
// self-extractor and the uninstaller.
constexpr int kExitSuccess = 0;
constexpr int kExitUserCancelled = 1602;  // declined the question, cancelled or closed the window
constexpr int kExitFailure = 1603;        // the log says why
constexpr int kExitAlreadyRunning = 1618;  // another run for the same install folder holds its mutex
constexpr int kExitBadCommandLine = 1639;

// Splits a command line's arguments at blanks. A double quote starts a part
// that runs to the next one, blanks included, and the quotes go ("/D="C:\a b""
// and ""/D=C:\a b"" both give /D=C:\a b). A folder switch (/D=, /DIR=) whose
// value is not quoted takes the line up to a blank followed by "/" (a folder
// name cannot hold one: that is the next switch) or to its end, blanks
// included, as deployment tools pass it unquoted. False for an unclosed quote.
bool splitArguments(const std::u16string& line, std::vector<std::u16string>& words);

enum class SetupMode : uint8_t { Interactive, Passive, Silent };
enum class SetupScope : uint8_t { AsPackaged, AllUsers, CurrentUser };

struct SetupArgs {
  bool valid = false;
  bool help = false;  // /? or /help: show the switches and end
  SetupMode mode = SetupMode::Interactive;
  SetupScope scope = SetupScope::AsPackaged;
  std::u16string folder;  // /D= or /DIR=, as given; empty: the package's own
  bool log = false;       // /LOG or /LOG=
  std::u16string logFile;  // /LOG=file; empty with log: the default log file
  // On a refused line: the switch refused. log and logFile then hold a log
  // switch read before it, so that the refusal can still be logged.
  std::u16string rejected;
};

// Which switches a program knows.
enum class SwitchSet : uint8_t { InstallPackage, SelfExtractor, Uninstaller };

// Reads the arguments (after the program name). Switches start with "/" or
// "-", in any letter case, each kind at most once:
//   /S /quiet /VERYSILENT    no window, no question
//   /P /passive /SILENT      the progress window, no question (install packages)
//   /D=folder /DIR=folder    the install folder
//   /LOG=file, /LOG          the log (alone: defaultLogName in the temporary folder)
//   /ALLUSERS /CURRENTUSER   where shortcuts and the entry go (install packages)
//   /? /help                 the list of switches (install packages)
// A self-extractor knows only the silent, folder and log switches, an
// uninstaller the silent and log ones. Anything else makes the whole line
// invalid.
SetupArgs parseSetupArgs(const std::u16string& args, SwitchSet set);
// The same for words already split, from words[from] on.
SetupArgs parseSetupWords(const std::vector<std::u16string>& words, size_t from, SwitchSet set);

// The log file's name for /LOG alone: the package's base name + ".log"
// ("D:\dl\tools_setup.exe" gives "tools_setup.log").
std::u16string defaultLogName(const std::u16string& ownPath);

// Why a folder from /D= is refused.
enum class TargetFolderProblem : uint8_t {
  None,
  NotAbsolute,  // relative, "C:x", "\x", a network path
  DriveRoot,    // "C:\"
  BadName,      // "..", a device name, a character Windows would not keep
  SystemFolder,  // the Windows folder or a folder in it
};

// Checks a folder from /D=: an absolute local path "X:\...", one or more plain
// folder names below the drive's root. windowsFolder is the system's (e.g.
// "C:\Windows"); the folder may be neither it nor inside it, compared as the
// file system compares names. On None, target
// is the folder in its normal form: "X:\a\b\" (upper-case drive letter, single
// "\" between the names, one at the end).
TargetFolderProblem checkTargetFolder(const std::u16string& folder, const std::u16string& windowsFolder,
                                      std::u16string& target);

// The named mutex that keeps two runs for one install folder apart, whoever
// runs them (a user's install and a deployment tool's as SYSTEM): in the
// global namespace, named as the folder's Uninstall key.
std::u16string runMutexName(const std::u16string& installFolder);

// One line of the log, ending in CR LF (the log holds it in UTF-8): the
// kind's word, the subject (a path, a registry key, a note), then for a file
// its size, for an error its reason, for the end the exit code.
enum class LogKind : uint8_t { File, Folder, Shortcut, Register, Registry, Removed, Note, Error, Exit };
std::u16string logLine(LogKind kind, const std::u16string& subject, const char16_t* detail = nullptr,
                    uint64_t number = 0);

}  // namespace qav
