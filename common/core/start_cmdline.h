// The updater's command line: switches "/" + name, separated by blanks or by
// nothing, written by the main program when it hands an update over, and the
// rules that keep a hostile command line from doing harm.
#pragma once
#include <cstdint>
#include <string>

namespace qav {

struct StartCommand {
  std::u16string command = u"update";  // "update", "reboot", "setup" or "uninstall"
  std::u16string runFile;              // run=
  std::u16string programKey;           // name=, as given
  std::u16string programName;          // name= after its last "\"
  std::u16string newVersion;           // newver=
  int32_t windowColor = 0;             // rgb=: 0x00BBGGRR, or 0x80000000 + a system colour index
  bool tempdir = false;                // the download lies in the templates folder
};

// Reads the arguments (the text after the program name). Returns the refuse
// flag: true for an empty command line, which then sets no values but the
// colour, left to the caller (the system's button face).
bool ParseCommandLine(const std::u16string& arguments, StartCommand& out);

// run= must name a program file beside the updater: a bare "<name>.exe".
bool isBareProgramName(const std::u16string& runFile);

// name= for /uninstall: a key below HKEY_CURRENT_USER that belongs to one
// program, Software\Vendor\Tool or deeper. Refused: anything shallower or
// outside Software, "." or ".." steps, and keys below the vendor keys every
// program shares (Microsoft, Classes, Policies, Wow6432Node, Wine).
bool isRemovableProgramKey(const std::u16string& programKey);

}  // namespace qav
