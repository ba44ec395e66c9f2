// The uninstaller's command line: what a user or a script may pass, and what
// the uninstaller hands its temporary copy.
#pragma once
#include <cstdint>
#include <string>

namespace qav {

// The record's identity handed from the uninstaller to its temporary copy: 64
// lower-case hex digits of a SHA-256 over the record's bytes.
constexpr size_t kRecordDigestChars = 64;

struct UninstallArgs {
  bool valid = false;  // false: a switch or value this uninstaller does not know
  bool quiet = false;
  bool copy = false;          // "/run": the temporary copy the uninstaller started
  uint32_t starter = 0;       // the starting uninstaller's process id
  uint32_t token = 0;         // the handle the copy inherited from it (handover.h)
  std::u16string digest;      // the record it checked, lower case
  bool log = false;           // /LOG or /LOG=file
  std::u16string logFile;     // empty with log: the default log file
};

// Reads the text after the program name: optionally "/run <pid> <token> <digest>",
// then the silent switches (/quiet, /S, ...) and /LOG as an install package
// reads them (setup_cmdline.h); anything else is invalid.
UninstallArgs parseUninstallArgs(const std::u16string& args);

// The copy's arguments that parseUninstallArgs reads back.
// logFile: the log the copy appends to, "" for none.
std::u16string copyArguments(uint32_t starter, uint32_t token, const std::u16string& digest, bool quiet,
                             const std::u16string& logFile = {});

}  // namespace qav
