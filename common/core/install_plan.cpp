#include "install_plan.h"

#include <utility>

#include "install_folder.h"
#include "pathname.h"

namespace qav {
namespace {

// Marks the plan refused; returns false for the caller to stop.
bool refuse(InstallPlan& p, int code, std::u16string message) {
  p.exitCode = code;
  p.message = std::move(message);
  return false;
}

std::u16string asciiLower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// Where the files go, and the folder it is made in; false when refused.
bool placeTarget(InstallPlan& p, const ArchiveHeader& h, const SetupArgs& args, const InstallFacts& facts) {
  if (!args.folder.empty()) {
    if (checkTargetFolder(args.folder, facts.windowsFolder, p.target) != TargetFolderProblem::None)
      return refuse(p, kExitFailure, u"/D= 須是本機完整路徑，不可是磁碟根目錄或 Windows 資料夾：" + args.folder);
    // Another product's files, or every user's, would share its uninstall.
    if (isSharedFolder(p.target, facts))
      return refuse(p, kExitFailure,
                    u"/D= 不可是多個程式或使用者共用的資料夾本身（Program Files、ProgramData、Users、"
                    u"使用者的資料夾），請指定其中的一個資料夾：" +
                        args.folder);
    p.base = p.target.substr(0, 2);
  } else if (p.setup && h.installUnderProgramFiles) {
    const std::u16string folderName = h.installFolderName.empty() ? p.appName : h.installFolderName;
    if (!staysInside(folderName))
      return refuse(p, kExitFailure,
                    u"安裝資料夾「" + folderName + u"」不是程式集資料夾之內的資料夾名稱，整個集裝檔不予處理。程式結束。");
    // A target without its folder would be taken from the current drive's root.
    if (facts.programFiles.empty())
      return refuse(p, kExitFailure, u"找不到系統的程式集資料夾，整個集裝檔不予處理。程式結束。");
    p.base = facts.programFiles;
    p.target = installFolderTarget(facts.programFiles, folderName);
  } else {
    p.base = Get磁碟名(facts.ownPath) + Get路徑名(facts.ownPath);
    p.target = selfExtractTarget(facts.ownPath);
  }
  return true;
}

void planSteps(InstallPlan& p, const ArchiveHeader& h, const SetupArgs& args) {
  // The shortcuts' icon: the package's own choice, or for an install package
  // with the default icon the built-in one of the main program's type, written
  // into the target folder.
  if (!h.shortcutIcon.empty()) {
    p.iconLocation = p.target + h.shortcutIcon;
  } else if (p.setup) {
    // A type without a built-in icon leaves the shortcut the main program's own.
    p.iconType = defaultIconType(h.mainProgram);
    if (!p.iconType.empty()) p.iconLocation = p.target + p.iconType + u".ico";
  }
  // The program's own folder is its working folder (it may lie deeper in the tree).
  const std::u16string folder = parentOf(h.mainProgram);
  p.shortcutTarget = p.target + h.mainProgram;
  p.workFolder = folder.empty() ? p.target : p.target + folder + u"\\";
  const struct {
    bool wanted;
    ItemKind kind;
    const char16_t *key, *caption;
  } kinds[] = {
      {h.desktopShortcut, ItemKind::DesktopShortcut, u"Desktop", u"在桌面加入捷徑（"},
      {h.programsMenuShortcut, ItemKind::ProgramsShortcut, u"Programs", u"在開始功能表建立捷徑（"},
      {h.startWithWindows, ItemKind::StartupShortcut, u"Startup", u"在啟動資料夾建立捷徑（"},
  };
  for (const auto& k : kinds)
    if (k.wanted) p.shortcuts[p.shortcutCount++] = {k.kind, k.key, k.caption};
  p.shortcutFile = h.shortcutName + u".lnk";
  // The name becomes a file in the special folder: one that is not a plain
  // file name would put it elsewhere.
  p.shortcutNameOk = isBareFileName(p.shortcutFile);
  if (h.registerComponents)
    for (const ArchiveEntry& e : h.entries)
      if (!e.folder && isComponent(e.name)) p.components.push_back(e.name);
  p.postCommand = h.postCommand;
  std::u16string program;
  splitCommand(h.postCommand, program, p.postParameters);
  // Started by its full path: a name left to the shell's search could start a
  // file of that name beside the package (a download folder) instead.
  if (!program.empty()) p.postProgram = commandProgramPath(p.target, program);
  p.postStarts = args.mode != SetupMode::Silent;
}

}  // namespace

InstallPlan planInstall(const ArchiveHeader& h, const SetupArgs& args, const InstallFacts& facts) {
  InstallPlan p;
  p.setup = h.outputKind == kInstallPackage;
  p.appName = Get主檔名(h.mainProgram);
  // A self-extracting file takes the silent, folder and log switches only.
  if (!p.setup && (args.mode == SetupMode::Passive || args.scope != SetupScope::AsPackaged)) {
    refuse(p, kExitBadCommandLine, u"a switch only an install package takes");
    return p;
  }
  if (!placeTarget(p, h, args, facts)) return p;
  p.allUsers = args.scope == SetupScope::AllUsers || (args.scope == SetupScope::AsPackaged && facts.runsAsSystem);
  // The entry per machine for an all-users install, or when the files go
  // into the program-files folder (by the package's setting or /D=) and may
  // be written there (unless /CURRENTUSER); the stub falls back to per user
  // when it may not.
  const bool inProgramFiles = !facts.programFiles.empty() && p.target.size() > facts.programFiles.size() &&
                             samePath(p.target.substr(0, facts.programFiles.size() + 1), facts.programFiles + u"\\");
  p.entryPerMachine = p.allUsers || (inProgramFiles && args.scope != SetupScope::CurrentUser);
  // The question says where the files really go.
  if (p.setup && h.installUnderProgramFiles && args.mode == SetupMode::Interactive)
    p.question = u"QAV 自動安裝程式，正要安裝軟體〔" + p.appName +
                 (args.folder.empty() ? u"〕於程式集。" : u"〕於「" + p.target + u"」。") + u"\r\n同意這項安裝嗎？";
  p.closePrograms = p.leaveUninstaller = p.setup;
  planSteps(p, h, args);
  return p;
}

bool isSharedFolder(const std::u16string& folder, const InstallFacts& f) {
  const auto same = [](const std::u16string& a, const std::u16string& shared) {
    return !shared.empty() && samePath(a, shared.back() == u'\\' ? shared : shared + u"\\");
  };
  if (same(folder, f.programFiles) || same(folder, f.windowsFolder) || same(folder, f.profilesFolder)) return true;
  for (const std::u16string& shared : f.sharedFolders)
    if (same(folder, shared)) return true;
  // A profile: a folder directly in the profiles folder.
  const size_t slash = folder.size() < 2 ? std::u16string::npos : folder.rfind(u'\\', folder.size() - 2);
  return slash != std::u16string::npos && same(folder.substr(0, slash + 1), f.profilesFolder);
}

bool staysInside(const std::u16string& folderName) {
  return !folderName.empty() && checkInstallFolder(folderName) == InstallFolderProblem::None;
}

std::u16string selfExtractTarget(const std::u16string& ownPath) {
  return Get磁碟名(ownPath) + Get路徑名(ownPath) + Get主檔名(ownPath) + u"\\";
}

bool isComponent(const std::u16string& name) {
  if (name.size() < 4) return false;
  const std::u16string tail = asciiLower(name.substr(name.size() - 4));
  return tail == u".dll" || tail == u".ocx";
}

std::u16string defaultIconType(const std::u16string& mainProgram) {
  std::u16string type = asciiLower(Get副檔名(mainProgram).substr(1, 3));
  return type == u"bat" ? std::u16string(u"cmd") : type;
}

void splitCommand(const std::u16string& command, std::u16string& program, std::u16string& parameters) {
  if (!command.empty() && command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    program = command.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    parameters = close == std::u16string::npos ? std::u16string() : command.substr(close + 1);
    return;
  }
  const size_t space = command.find(u' ');
  program = command.substr(0, space);
  parameters = space == std::u16string::npos ? std::u16string() : command.substr(space);
}

std::u16string commandProgramPath(const std::u16string& target, const std::u16string& program) {
  if (program.size() >= 2 && program[1] == u':') return program;
  if (program.size() >= 2 && program[0] == u'\\' && program[1] == u'\\') return program;
  if (!program.empty() && program[0] == u'\\') return Get磁碟名(target) + program;
  return target + program;
}

}  // namespace qav
