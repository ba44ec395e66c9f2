// qavpack: makes and reads every kind of container from a command line, with
// the settings dialog's defaults and rules. The portable program lives in
// qavpack.cpp; the platform files supply main() and platform.h.
#pragma once
#include <string>
#include <vector>

namespace qavpack {

// Exit codes, as --help and the README list them.
enum Exit : int {
  kOk = 0,
  kIoError = 1,      // a file could not be read, created or written (disk full, no rights)
  kUsage = 2,        // bad command line or a setting the dialog would not accept
  kMissing = 3,      // a named file or archive does not exist
  kNotArchive = 4,   // not a QAV container
  kDamaged = 5,      // a header the readers refuse (table, counts, names, texts)
  kTruncated = 6,    // the container ends before the data its header announces
  kCannotPack = 7,   // files the format cannot hold (code page, sizes, count, duplicate names)
  kNoStub = 8,       // an .exe kind without a usable installer stub image
  kInterrupted = 9,  // Ctrl-C: nothing partial was left behind
};

// Runs one command line (args[0] is the program name, texts in UTF-8).
int run(const std::vector<std::string>& args);

}  // namespace qavpack
