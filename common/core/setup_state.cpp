/*
 * Holds the packing dialog's options and derives one from another as the user acts. open fills the
 * file lists from the chosen names. The kind sets the name's ending, the list colour and which
 * groups are enabled, and the install, shortcut and icon choices enable each other's controls. The
 * target's drive, folder and name are kept apart and rebuilt together by 確定目標檔. Icon files and
 * counts come through platform_, and applyTo copies the result into an ArchiveHeader.
 */
#include "setup_state.h"

#include "pathname.h"
#include "version.h"

namespace qav {
namespace {

constexpr char16_t kDefaultIcon[] = u"預設圖示";
// Both arrays are indexed by kind, 0 to 2, the range chooseKind allows.
const char16_t* const kKindEndings[3] = {u"_qav.qav", u"_self.exe", u"_setup.exe"};
const Colour kKindColours[3] = {SetupState::kBlack, SetupState::kBlue, SetupState::kRed};

void removeAll(std::u16string& text, const std::u16string& what) {
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// The kind markers, so that a name does not pile up kind endings.
void removeKindMarkers(std::u16string& name) {
  // Markers are removed anywhere in the name, not only at its end: "a_setup_qav" becomes "a".
  for (const char16_t* marker : {u"_setup", u"_qav", u"_self", u"_new"}) removeAll(name, marker);
}

bool contains(const char16_t* set, char16_t c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

std::u16string trimSpaces(const std::u16string& s) {
  const size_t first = s.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"";
  return s.substr(first, s.find_last_not_of(u' ') - first + 1);
}

}  // namespace

std::u16string shortExtension(const std::u16string& name) {
  // Cut to four characters and lower-cased, the form isExecutableType and isIconSource compare
  // against.
  std::u16string e = Get副檔名(name).substr(0, 4);
  for (char16_t& c : e)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return e;
}

bool isExecutableType(const std::u16string& e) {
  for (const char16_t* t : {u".exe", u".bat", u".cmd", u".vbs", u".pps", u".doc", u".xls"})
    if (e == t) return true;
  return false;
}

bool isIconSource(const std::u16string& e) {
  return e == u".exe" || e == u".ico" || e == u".dll";
}

void SetupState::open(const SetupInputs& in) {
  installFolder = in.installPathSetting.empty() ? std::u16string(u"公司名稱\\產品名稱")
                                                : in.installPathSetting;
  countLabel = u"（共 " + decimal(static_cast<int64_t>(in.names.size())) + u" 個檔案）";
  files.clear();
  postCommands.clear();
  mainPrograms.clear();
  iconSources.clear();
  iconIndex = 0;
  for (const std::u16string& name : in.names) {
    files.push_back(name);
    const std::u16string e = shortExtension(name);
    // Each executable-type file is offered both as a post command and as a main program. An .exe
    // is also an icon source.
    if (isExecutableType(e)) {
      postCommands.push_back(name);
      mainPrograms.push_back(name);
    }
    if (isIconSource(e)) iconSources.push_back(name);
  }
  sourceFolder_ = in.sourceFolder;
  // Kind 2 (the "_setup.exe" ending) can be chosen only when some file can be its main program.
  kindEnabled[2] = !mainPrograms.empty();
  if (!mainPrograms.empty()) {
    selectMainProgram(0);
    // This replaces the shortcut name that selectMainProgram has just set.
    shortcutName = Get主檔名(mainPrograms[0]) + u"的捷徑";
    if (!iconList.empty() && !iconList[0].empty()) selectIconSource(0);
  }
  // Cleared before 取回USER副檔名 runs, so the kind decides the compress tick afresh.
  compressChosen_ = false;
  nameBox = in.defaultBaseName + 取回USER副檔名();
  // With no output folder, the target goes next to the source files.
  const std::u16string target =
      (in.outputFolder.empty() ? in.sourceFolder : in.outputFolder) + nameBox;
  targetDrive = Get磁碟名(target);
  targetFolder = Get路徑名(target);
  folderLine = targetDrive + targetFolder;
  nameEdited_ = false;
}

// Runs on each kind or target change. It recolours the file list and re-applies both groups'
// enablement. Until the user clicks Compress, it ticks compression for every kind but the plain
// archive. It returns the kind's ending.
std::u16string SetupState::取回USER副檔名() {
  fileListColour = kKindColours[kind];
  // A plain archive is what other installations exchange: stored unless asked.
  if (!compressChosen_) compress.ticked = kind != kPlainArchive;
  安裝參數設定區(kind == kInstallPackage);
  自解參數設定區(kind >= 1);
  return kKindEndings[kind];
}

void SetupState::chooseKind(int k) {
  // An out-of-range or disabled kind is ignored, and the name stays as it was.
  if (k < 0 || k > 2 || !kindEnabled[k]) return;
  kind = k;
  std::u16string name = nameBox;
  // "tool_setup.exe" is cut to "tool" before Get主檔名 and the new ending, so endings do not pile up.
  removeAll(name, u".exe");
  removeKindMarkers(name);
  nameBox = Get主檔名(name) + 取回USER副檔名();
}

void SetupState::clickCompress() {
  compress.ticked = !compress.ticked;
  // Once the user has clicked, kind changes no longer reset the tick.
  compressChosen_ = true;
}

// Each part missing from the path is taken from the current target, and an empty name becomes
// "noname". A relative folder joins the current folder on the same drive, or the root of another
// drive. The ending always comes from the kind.
void SetupState::確定目標檔(const std::u16string& target) {
  std::u16string drive = Get磁碟名(target);
  std::u16string folder = Get路徑名(target);
  std::u16string name = Get主檔名(target);
  if (drive.empty()) drive = targetDrive;
  if (folder.empty()) folder = targetFolder;
  if (name.empty()) name = u"noname";
  if (folder.empty() || folder[0] != u'\\')
    folder = drive != targetDrive ? u"\\" + folder : targetFolder + folder;
  const std::u16string ending = 取回USER副檔名();
  removeKindMarkers(name);
  targetDrive = drive;
  targetFolder = folder;
  nameBox = name + ending;
  folderLine = drive + folder;
  nameEdited_ = false;
}

void SetupState::typeName(const std::u16string& text) {
  if (text == nameBox) return;
  nameBox = text;
  // The name stays unconfirmed until leaveNameBox passes it through 確定目標檔, which clears the flag.
  nameEdited_ = true;
}

void SetupState::leaveNameBox() { 確定目標檔(nameBox); }

void SetupState::clickFile(int index) {
  if (index < 0 || index >= static_cast<int>(files.size())) return;
  // A file deep in a tree proposes its name, not its folders under the target.
  const std::u16string& file = files[static_cast<size_t>(index)];
  nameBox = leafOf(file);
  確定目標檔(nameBox);
}

void SetupState::browsed(const std::u16string& path) {
  if (!path.empty()) 確定目標檔(path);
}

std::u16string SetupState::browseFilter() const {
  return kind == kPlainArchive ? u"合併檔案(*.QAV)|*.QAV" : u"自解檔案(*.EXE)|*.EXE";
}

void SetupState::自解參數設定區(bool enabled) {
  selfGroupEnabled = enabled;
  postCommandEnabled = enabled;
}

void SetupState::安裝參數設定區(bool enabled) {
  installGroupEnabled = enabled;
  // The install folder box needs both the install group and installing under Program Files.
  installFolderEnabled = enabled && installUnderProgramFiles;
  registerComponents.enabled = enabled;
  startWithWindows.enabled = enabled;
  desktopShortcut.enabled = enabled;
  menuShortcut.enabled = enabled;
  postCommandEnabled = enabled;
  mainProgramEnabled = enabled && !mainPrograms.empty();
  捷徑參數設定區(enabled);
  mainProgramGrey = !enabled;
}

void SetupState::捷徑參數設定區(bool enabled) {
  const bool ticked = menuShortcut.ticked || desktopShortcut.ticked;
  // The icon controls need the group, an icon entry and a ticked shortcut. The name box needs only
  // the group and a ticked shortcut.
  const bool on = enabled && !iconList.empty() && ticked;
  shortcutLabelsEnabled = on;
  previewVisible = on;
  scrollEnabled = on && iconCount > 1;
  iconListEnabled = on;
  shortcutNameEnabled = enabled && ticked;
  iconIdEnabled = on;
}

void SetupState::clickInstallInCurrentFolder() {
  // Installing in the current folder unticks Start-with-Windows and both shortcuts, and disables
  // all three boxes. Each shortcut setter re-derives the shortcut group as it unticks.
  installUnderProgramFiles = false;
  installFolderEnabled = installUnderProgramFiles;
  startWithWindows.ticked = false;
  setMenuShortcut(installUnderProgramFiles);
  setDesktopShortcut(installUnderProgramFiles);
  startWithWindows.enabled = menuShortcut.enabled = desktopShortcut.enabled =
      installUnderProgramFiles;
}

void SetupState::clickInstallUnderProgramFiles() {
  // Switching back ticks both shortcuts again but leaves Start-with-Windows unticked.
  installUnderProgramFiles = true;
  installFolderEnabled = true;
  setMenuShortcut(true);
  setDesktopShortcut(true);
  startWithWindows.enabled = menuShortcut.enabled = desktopShortcut.enabled = true;
}

void SetupState::setMenuShortcut(bool ticked) {
  // The shortcut group is re-derived only when a tick actually flips. Whether either shortcut is
  // ticked goes in as its enabled argument.
  if (menuShortcut.ticked == ticked) return;
  menuShortcut.ticked = ticked;
  捷徑參數設定區(desktopShortcut.ticked || menuShortcut.ticked);
}

void SetupState::setDesktopShortcut(bool ticked) {
  if (desktopShortcut.ticked == ticked) return;
  desktopShortcut.ticked = ticked;
  捷徑參數設定區(desktopShortcut.ticked || menuShortcut.ticked);
}

std::u16string SetupState::mainProgramExtension() const {
  if (mainProgramIndex < 0 || mainProgramIndex >= static_cast<int>(mainPrograms.size()))
    return u"";
  return shortExtension(mainPrograms[static_cast<size_t>(mainProgramIndex)]);
}

void SetupState::selectMainProgram(int index) {
  if (index < 0 || index >= static_cast<int>(mainPrograms.size())) return;
  mainProgramIndex = index;
  shortcutName = Get主檔名(mainPrograms[static_cast<size_t>(index)]) + u"應用程式";
  const std::u16string e = mainProgramExtension();
  iconList.clear();
  iconListIndex = -1;
  // A main program of one of these types gets the default-icon entry first, ahead of the icon
  // sources.
  if (e.size() > 1 && std::u16string(u".bat.cmd.vbs.doc.xls.pps").find(e) != std::u16string::npos)
    iconList.push_back(kDefaultIcon);
  iconList.insert(iconList.end(), iconSources.begin(), iconSources.end());
  if (!iconList.empty()) selectIconSource(0);
}

void SetupState::selectIconSource(int index) {
  if (index < 0 || index >= static_cast<int>(iconList.size())) return;
  iconListIndex = index;
  std::u16string e = mainProgramExtension();
  // A .bat uses .cmd's default icon. defaultIconFile gets the last three characters, e.g. "cmd".
  if (e == u".bat") e = u".cmd";
  const std::u16string& entry = iconList[static_cast<size_t>(index)];
  if (entry == kDefaultIcon)
    iconFile = platform_.defaultIconFile(e.size() >= 3 ? e.substr(e.size() - 3) : e);
  else
    iconFile = sourceFolder_ + entry;
  int count = platform_.iconCount(iconFile);
  // A negative count counts as none, and a larger one is capped at 32767.
  iconCount = count < 0 ? 0 : count > 32767 ? 32767 : count;
  iconCountLabel = u"圖示：" + decimal(iconCount);
  if (iconCount < 2) {
    scrollMax = 0;
    scrollValue = 0;
    scrollEnabled = false;
  } else {
    scrollEnabled = desktopShortcut.ticked || menuShortcut.ticked;
    scrollMax = iconCount - 1;
    // The previous icon index is kept when the new file has that many icons, else the last one is
    // used: index 5 with 3 icons gives 2.
    scrollValue = iconIndex < scrollMax ? iconIndex : scrollMax;
  }
  iconIndexChanged();
}

void SetupState::scrollIcon(int value) {
  // Clamped to 0..scrollMax, so iconIndex stays within the file's icons.
  scrollValue = value < 0 ? 0 : value > scrollMax ? scrollMax : value;
  iconIndexChanged();
}

void SetupState::iconIndexChanged() {
  iconIndex = scrollValue;
  iconIdLabel = u"(ID：" + decimal(iconIndex) + u")";
}

bool SetupState::nameBoxAccepts(const std::u16string& current, char16_t c) {
  if (contains(u"\";,'|/`?*^", c)) return false;
  // Only one colon may be typed, as for a drive letter.
  return !(c == u':' && current.find(u':') != std::u16string::npos);
}

bool SetupState::installFolderAccepts(char16_t c) { return !contains(u"\";,'|/:`?*^", c); }

// Unlike the install folder, a shortcut name may not hold a backslash.
bool SetupState::shortcutNameAccepts(char16_t c) { return !contains(u"\";,'|/\\:`?*^", c); }

InstallFolderProblem SetupState::checkInstallFolder(const std::u16string& text) {
  return qav::checkInstallFolder(text);
}

std::u16string SetupState::installFolderUsed() const {
  // With no folder setting, the folder is named after the selected main program.
  if (!installFolder.empty() || mainProgramIndex < 0 ||
      mainProgramIndex >= static_cast<int>(mainPrograms.size()))
    return installFolder;
  return Get主檔名(mainPrograms[static_cast<size_t>(mainProgramIndex)]);
}

InstallFolderProblem SetupState::installFolderProblem() const {
  // Only an install package installed under Program Files has an install folder to check.
  if (kind != kInstallPackage || !installUnderProgramFiles) return InstallFolderProblem::None;
  // The installer refuses an empty derived name as well.
  const std::u16string used = installFolderUsed();
  return used.empty() ? InstallFolderProblem::NoFolderName : checkInstallFolder(used);
}

std::u16string SetupState::describe(InstallFolderProblem problem, const std::u16string& text) {
  const std::u16string head = u"安裝資料夾「" + text + u"」";
  const std::u16string tail = u"\r\n安裝資料夾必須位於 Program Files 資料夾之內，請修改。";
  switch (problem) {
    case InstallFolderProblem::ParentFolder:
      return head + u"含有「..」(上一層資料夾)。" + tail;
    case InstallFolderProblem::DriveOrColon:
      return head + u"含有磁碟代號或冒號「:」。" + tail;
    case InstallFolderProblem::LeadingDoubleBackslash:
      return head + u"以「\\\\」開頭，指向網路位置。" + tail;
    case InstallFolderProblem::BadName:
      return head + u"含有不能當作資料夾名稱的部分（例如 < > | / 等字元、結尾的句點或空格，" +
             u"或 CON、NUL 等裝置名稱）。" + tail;
    case InstallFolderProblem::NoFolderName:
      return head + u"沒有任何資料夾名稱。" + tail;
    case InstallFolderProblem::None:
      break;
  }
  return u"";
}

std::u16string SetupState::shortcutIcon() const {
  std::u16string icon;
  // The default-icon entry leaves the path empty. A nonzero index is appended as ",n":
  // "app.exe,3", or ",2" with the default icon.
  if (iconListIndex >= 0 && iconListIndex < static_cast<int>(iconList.size()) &&
      iconList[static_cast<size_t>(iconListIndex)] != kDefaultIcon)
    icon = iconList[static_cast<size_t>(iconListIndex)];
  if (iconIndex > 0) icon += u"," + decimal(iconIndex);
  return icon;
}

void SetupState::applyTo(ArchiveHeader& h) const {
  // Install-only fields are written only for an install package. For other kinds, whatever h
  // already holds there stays.
  h.outputKind = kind;
  if (kind == kInstallPackage) {
    h.mainProgram = mainProgramIndex >= 0 ? mainPrograms[static_cast<size_t>(mainProgramIndex)]
                                          : std::u16string();
    h.installUnderProgramFiles = installUnderProgramFiles;
    h.startWithWindows = startWithWindows.ticked;
    h.desktopShortcut = desktopShortcut.ticked;
    h.programsMenuShortcut = menuShortcut.ticked;
    h.installFolderName = installFolder;
    h.shortcutName = shortcutName;
    h.shortcutIcon = shortcutIcon();
    h.registerComponents = registerComponents.ticked;
  }
  // Only blanks are trimmed from the post command. The compress tick is copied for every kind.
  h.postCommand = trimSpaces(postCommand);
  h.compressed = compress.ticked;
}

std::u16string SetupState::missingFolderQuestion() const {
  return u"資料夾 " + folderLine + u" 不存在。\r\n要建立資料夾嗎？";
}

}  // namespace qav
