// pack's settings: the command line's options put to the settings dialog's
// own state object, so that its defaults, rules and refusals are qavpack's.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "exit_codes.h"
#include "setup_state.h"

namespace qavpack {

struct PackOptions {
  std::string output, kind, stub, mainProgram, installFolder, shortcutName, icon, postCommand,
      postArgs;
  bool currentFolder = false, startWithWindows = false, noDesktop = false, noMenu = false,
       noRegister = false, quiet = false, compress = false, store = false;
  int level = qav::kDefaultLevel;
  unsigned threads = 0;
  std::vector<std::string> files;
  // Which of the settings the command line gave (kind 2 only / kinds 1 and 2).
  std::vector<std::string> installGiven, selfGiven;
};

// The kind --kind names, else the one the output's name implies.
int packKind(const PackOptions& o);
// From an output name: "_setup.exe" an install package, other ".exe" a
// self-extracting program, anything else a plain archive.
int kindFromName(const std::u16string& out);

struct IconChoice {
  std::u16string file;
  int index = 0;
};
// --icon FILE or FILE,INDEX; "default" is the built-in icon of script and
// document programs.
IconChoice parseIcon(const std::string& text);

// Drives the dialog's state as a user would, so that defaults, the location
// rules and the confirmation are the dialog's own.
std::optional<Failure> applySettings(const PackOptions& o, int kind, qav::SetupState& state);

// The icon counts the dialog shows, from the files themselves.
class IconPlatform final : public qav::SetupPlatform {
 public:
  int iconCount(const std::u16string& file) override;
  // The default icons are the stub's own: nothing of them goes into the header.
  std::u16string defaultIconFile(const std::u16string& type) override { return type + u".ico"; }
};

}  // namespace qavpack
