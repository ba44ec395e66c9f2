/*
 * Turns pack's command-line options into actions on the settings dialog's state object, so that
 * the dialog's own defaults, location rules and refusals decide what is accepted. applySettings is
 * the entry point: it picks the kind, refuses options the kind does not offer, then (for an
 * install package) selects the main program, location, shortcuts, name and icon, and finally (for
 * self-extracting and setup kinds) builds the post-install command. Each step returns the first
 * Failure it meets and stops there, so the settings after it are not applied. Paths typed with "/"
 * are turned to "\\" before being compared with the tree's entries.
 */
#include "pack_settings.h"

#include <algorithm>

#include "icon_count.h"
#include "output.h"
#include "utf8.h"

namespace qavpack {
namespace {

using qav::fromUtf8;
using qav::toUtf8;

// Joins the names with ", " for error messages; an empty list reads "none".
std::string listOf(const std::vector<std::u16string>& names) {
  std::string s;
  for (const std::u16string& n : names) s += (s.empty() ? "" : ", ") + toUtf8(n);
  return s.empty() ? "none" : s;
}

// Folds only ASCII capitals in `s`; `end` is compared as given, so it must already be lower case.
bool endsWithNoCase(const std::u16string& s, const std::u16string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char16_t c = s[s.size() - end.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != end[i]) return false;
  }
  return true;
}

// A path in the tree as typed, with "/" or "\\" between parts, as entries keep it.
std::u16string treePath(const std::string& typed) {
  std::u16string path = fromUtf8(typed);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// Tells an option that was typed, even with an empty value, from one left out.
bool given(const std::vector<std::string>& options, const char* name) {
  return std::find(options.begin(), options.end(), name) != options.end();
}

// A text for one of the dialog's boxes, which refuse some characters as typed.
std::optional<Failure> boxText(const std::string& option, const std::string& value,
                               bool (*accepts)(char16_t), std::u16string& box) {
  // Stops at the first character the box refuses and names it; on a refusal `box` is left as it
  // was.
  const std::u16string text = fromUtf8(value);
  for (char16_t c : text)
    if (!accepts(c))
      return Failure{kUsage, option + ": the character '" + toUtf8(std::u16string(1, c)) +
                                 "' is not allowed"};
  box = text;
  return std::nullopt;
}

// The comparison is exact apart from separators: "bin/app.exe" matches the entry "bin\\app.exe",
// but a different letter case does not.
std::optional<Failure> chooseMainProgram(const std::string& main, qav::SetupState& state) {
  const auto& mains = state.mainPrograms;
  const auto it = std::find(mains.begin(), mains.end(), treePath(main));
  if (it == mains.end())
    return Failure{kUsage, "--main " + main + ": not one of the packed programs (" + listOf(mains) + ")"};
  // The dialog selects the first program when it opens; picking another
  // one is a user's selection, with its own shortcut name.
  if (it != mains.begin()) state.selectMainProgram(static_cast<int>(it - mains.begin()));
  return std::nullopt;
}

// The index is checked only after the source is selected, against the iconCount and scrollMax the
// state holds then.
std::optional<Failure> chooseIcon(const std::string& option, qav::SetupState& state) {
  const IconChoice icon = parseIcon(option);
  const auto& list = state.iconList;
  const auto it = std::find(list.begin(), list.end(), icon.file);
  if (it == list.end())
    return Failure{kUsage, "--icon " + option + ": choose one of: " +
                               (list.empty() ? std::string("none") : listOf(list))};
  // A file that is not in the state's iconList is refused before anything is selected.
  state.selectIconSource(static_cast<int>(it - list.begin()));
  if (icon.index > state.scrollMax || (icon.index > 0 && state.iconCount < 2))
    return Failure{kUsage, "--icon " + option + ": " + toUtf8(icon.file) + " holds " +
                               std::to_string(state.iconCount) + " icon(s); the index runs from 0"};
  state.scrollIcon(icon.index);
  return std::nullopt;
}

// Where the package installs, in the order the dialog's controls take them.
std::optional<Failure> applyLocation(const PackOptions& o, qav::SetupState& state) {
  // The current-folder choice is clicked before the folder box is typed, in the order the dialog's
  // controls take them.
  if (o.currentFolder) {
    if (o.startWithWindows)
      return Failure{kUsage, "--start-with-windows is not available with --current-folder"};
    state.clickInstallInCurrentFolder();
  }
  // An explicitly given empty --install-folder is still typed into the box.
  if (!o.installFolder.empty() || given(o.installGiven, "--install-folder"))
    if (auto f = boxText("--install-folder", o.installFolder,
                         qav::SetupState::installFolderAccepts, state.installFolder))
      return f;
  if (o.startWithWindows) state.startWithWindows.ticked = true;
  return std::nullopt;
}

// The main program is chosen first because its selection brings its own shortcut name; a
// --shortcut-name given later replaces that.
std::optional<Failure> applyInstallSettings(const PackOptions& o, qav::SetupState& state) {
  if (!o.mainProgram.empty())
    if (auto f = chooseMainProgram(o.mainProgram, state)) return f;
  if (auto f = applyLocation(o, state)) return f;
  if (o.noRegister) state.registerComponents.ticked = false;
  if (o.noDesktop) state.setDesktopShortcut(false);
  if (o.noMenu) state.setMenuShortcut(false);
  if (!o.shortcutName.empty())
    if (auto f = boxText("--shortcut-name", o.shortcutName, qav::SetupState::shortcutNameAccepts,
                         state.shortcutName))
      return f;
  if (!o.icon.empty())
    if (auto f = chooseIcon(o.icon, state)) return f;
  // Checked last, once every setting that can change the folder in use has been applied.
  if (state.installFolderProblem() != qav::InstallFolderProblem::None)
    return Failure{kUsage, "--install-folder '" + toUtf8(state.installFolderUsed()) +
                               "': the installer would refuse this folder under Program Files"};
  return std::nullopt;
}

// Settings the dialog would not offer for the kind.
std::optional<Failure> refuseForKind(const PackOptions& o, int kind, const qav::SetupState& state) {
  // kindEnabled is read after applySettings has called chooseKind.
  if (kind == qav::kInstallPackage && !state.kindEnabled[qav::kInstallPackage])
    return Failure{kUsage, "an install package needs a program among the files "
                           "(.exe .bat .cmd .vbs .pps .doc .xls)"};
  if (kind != qav::kInstallPackage && !o.installGiven.empty())
    return Failure{kUsage, o.installGiven.front() + " applies to --kind setup only"};
  if (kind == qav::kPlainArchive && !o.selfGiven.empty())
    return Failure{kUsage, o.selfGiven.front() + " applies to --kind self and setup only"};
  return std::nullopt;
}

}  // namespace

// Delegates to countIconsInFile, which reads the icons from the file itself.
int IconPlatform::iconCount(const std::u16string& file) { return countIconsInFile(file); }

int kindFromName(const std::u16string& out) {
  // "_setup.exe" is tested first because it also ends in ".exe"; "Tool_SETUP.EXE" becomes an
  // install package, "tool.exe" self-extracting.
  if (endsWithNoCase(out, u"_setup.exe")) return qav::kInstallPackage;
  if (endsWithNoCase(out, u".exe")) return qav::kSelfExtracting;
  return qav::kPlainArchive;
}

int packKind(const PackOptions& o) {
  // The position of the name in kKindNames is the kind's number.
  if (!o.kind.empty())
    return static_cast<int>(std::find(kKindNames, kKindNames + qav::kOutputKinds, o.kind) - kKindNames);
  if (!o.output.empty()) return kindFromName(fromUtf8(o.output));
  return qav::kPlainArchive;
}

// At most five digits after the last comma count as an index: "icons/app.ico,3" gives file
// "icons\\app.ico" and index 3, while "a,1234567" stays a file name with index 0.
IconChoice parseIcon(const std::string& text) {
  IconChoice icon{treePath(text), 0};
  std::u16string& file = icon.file;
  const size_t comma = file.rfind(u',');
  if (comma != std::u16string::npos && comma + 1 < file.size() && file.size() - comma <= 6 &&
      std::all_of(file.begin() + static_cast<long>(comma) + 1, file.end(),
                  [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    icon.index = std::stoi(toUtf8(file.substr(comma + 1)));
    file.resize(comma);
  }
  // "default" is replaced by the name chooseIcon then looks up in the icon list.
  if (file == u"default") file = u"預設圖示";
  return icon;
}

std::optional<Failure> applySettings(const PackOptions& o, int kind, qav::SetupState& state) {
  // The kind is chosen before any check, because refuseForKind reads the state it leaves.
  state.chooseKind(kind);
  if (auto f = refuseForKind(o, kind, state)) return f;
  if (kind == qav::kInstallPackage)
    if (auto f = applyInstallSettings(o, state)) return f;
  if (kind != qav::kPlainArchive) {
    if (!o.postArgs.empty() && o.postCommand.empty())
      return Failure{kUsage, "--post-args needs --post-command"};
    // A packed file is named by its path in the tree; anything else is left as typed.
    std::u16string command = fromUtf8(o.postCommand);
    // With the packed file "docs\\readme.txt", --post-command docs/readme.txt gives
    // "docs\\readme.txt", and --post-args -q then makes it "docs\\readme.txt -q".
    if (std::find(state.files.begin(), state.files.end(), treePath(o.postCommand)) != state.files.end())
      command = treePath(o.postCommand);
    if (!o.postArgs.empty()) command += u" " + fromUtf8(o.postArgs);
    state.postCommand = command;
  }
  return std::nullopt;
}

}  // namespace qavpack
