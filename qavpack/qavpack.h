// qavpack: makes and reads every kind of container from a command line, with
// the settings dialog's defaults and rules. The portable program: the command
// line in qavpack.cpp, the commands in commands.cpp and the parts they use
// beside it; the platform files supply main() and platform.h.
#pragma once
#include <string>
#include <vector>

namespace qavpack {

// Exit codes; their meanings are in kExitCodeTable, which --help prints.
enum Exit : int {
  kOk = 0,
  kIoError = 1,
  kUsage = 2,
  kMissing = 3,
  kNotArchive = 4,
  kDamaged = 5,
  kTruncated = 6,
  kCannotPack = 7,
  kNoStub = 8,
  kInterrupted = 9,
  kExitCodes = 10,  // how many there are
};

struct ExitCodeMeaning {
  Exit code;
  const char* meaning;
};
// Every exit code with its meaning, in code order.
extern const ExitCodeMeaning kExitCodeTable[kExitCodes];
// The table as --help prints it.
std::string exitCodesText();

// Runs one command line (args[0] is the program name, texts in UTF-8).
int run(const std::vector<std::string>& args);

}  // namespace qavpack
