/*
 * Parses a setup command line. splitArguments cuts the line into words, letting an unquoted /D= or
 * /DIR= value run on past blanks. parseSetupWords matches each word against the table of switches
 * the program knows, and refuses unknown, repeated or valueless ones. checkTargetFolder turns a
 * /D= folder into its normal form and rejects drive roots and the Windows folder. runMutexName
 * names the per-folder mutex, and logLine formats one log line.
 */
#include "setup_cmdline.h"

#include "install_folder.h"
#include "pathname.h"
#include "uninstall_record.h"
#include "version.h"

namespace qav {
namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// True when word is "/" or "-" then name (any letter case), followed by "="
// when name ends with it; value gets what follows.
bool isSwitch(const std::u16string& word, const char* name, std::u16string* value = nullptr) {
  if (word.empty() || (word[0] != u'/' && word[0] != u'-')) return false;
  size_t i = 1;
  for (; *name; ++name, ++i)
    if (i >= word.size() || lowerAscii(word[i]) != static_cast<char16_t>(*name)) return false;
  // If name has no "=", the word must end right after it, so "/sx" does not match "s". If name
  // ends in "=", the value is what follows: "/D=C:\x" against "d=" gives "C:\x", possibly empty.
  if (word[i - 1] != u'=') return i == word.size();
  if (value) *value = word.substr(i);
  return true;
}

bool isFolderSwitch(const std::u16string& word) { return isSwitch(word, "d=") || isSwitch(word, "dir="); }

}  // namespace

bool splitArguments(const std::u16string& line, std::vector<std::u16string>& words) {
  words.clear();
  size_t i = 0;
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return true;
    std::u16string word;
    bool quoted = false;
    while (i < line.size() && !blank(line[i])) {
      if (line[i] != u'"') {
        word += line[i++];
        continue;
      }
      const size_t close = line.find(u'"', i + 1);
      if (close == std::u16string::npos) return false;
      word.append(line, i + 1, close - i - 1);
      i = close + 1;
      quoted = true;
    }
    // Example: "/D=C:\Program Files\App /S" stops the first word at "/D=C:\Program". This step
    // then appends " Files\App" up to the blank before "/S" and trims the blanks before it. Any
    // quote in the word turns the step off.
    if (!quoted && isFolderSwitch(word)) {
      // A folder name cannot hold "/": a blank and "/" after it start the next switch.
      size_t end = i;
      while (end < line.size() && !(blank(line[end]) && end + 1 < line.size() && line[end + 1] == u'/')) ++end;
      const size_t next = end;
      while (end > i && blank(line[end - 1])) --end;
      word.append(line, i, end - i);
      i = next;
    }
    words.push_back(std::move(word));
  }
}

SetupArgs parseSetupArgs(const std::u16string& args, SwitchSet set) {
  std::vector<std::u16string> words;
  // A line with an unclosed quote gives a default SetupArgs, whose valid is false.
  return splitArguments(args, words) ? parseSetupWords(words, 0, set) : SetupArgs{};
}

namespace {

// The switches: name (ending in "=" when it takes a value), what it sets, and
// the programs that know it (bits of 1 << SwitchSet).
enum What : uint8_t { Silent, Passive, Folder, Log, LogFile, AllUsers, CurrentUser, Help };
struct Known {
  const char* name;
  What what;
  uint8_t sets;
};
// Bits follow SwitchSet's order: 1 is the install package, 2 the self-extractor, 4 the
// uninstaller. kFolders (3) lets both packages take /D=.
constexpr uint8_t kAll = 7, kInstall = 1, kFolders = 3;
constexpr Known kSwitches[] = {
    {"s", Silent, kAll},         {"quiet", Silent, kAll},          {"verysilent", Silent, kAll},
    {"p", Passive, kInstall},    {"passive", Passive, kInstall},   {"silent", Passive, kInstall},
    {"d=", Folder, kFolders},    {"dir=", Folder, kFolders},       {"log", Log, kAll},
    {"log=", LogFile, kAll},     {"allusers", AllUsers, kInstall}, {"currentuser", CurrentUser, kInstall},
    {"?", Help, kInstall},       {"help", Help, kInstall},
};
// Which kind each sets: one switch of a kind at most.
constexpr uint8_t kKind[] = {1, 1, 2, 4, 4, 8, 8, 16};

}  // namespace

SetupArgs parseSetupWords(const std::vector<std::u16string>& words, size_t from, SwitchSet set) {
  SetupArgs a;
  uint8_t seen = 0;
  for (size_t k = from; k < words.size(); ++k) {
    std::u16string value;
    const Known* s = nullptr;
    // At most one entry can match a word, because a name without "=" needs the word to end right
    // after it.
    for (const Known& c : kSwitches)
      if ((c.sets >> static_cast<int>(set) & 1) && isSwitch(words[k], c.name, &value)) s = &c;
    // Unknown, repeated or contradicting: a script's mistake.
    if (!s || (seen & kKind[s->what]) || (s->what >= Folder && s->what <= LogFile && s->what != Log && value.empty())) {
      // A log switch after the refused word is never read.
      SetupArgs refused;
      refused.log = a.log;
      refused.logFile = a.logFile;
      refused.rejected = words[k];
      return refused;
    }
    seen |= kKind[s->what];
    switch (s->what) {
      case Silent: a.mode = SetupMode::Silent; break;
      case Passive: a.mode = SetupMode::Passive; break;
      case Folder: a.folder = value; break;
      // /LOG=file also sets log through the fallthrough.
      case LogFile: a.logFile = value; [[fallthrough]];
      case Log: a.log = true; break;
      case AllUsers: a.scope = SetupScope::AllUsers; break;
      case CurrentUser: a.scope = SetupScope::CurrentUser; break;
      case Help: a.help = true; break;
    }
  }
  // valid is set only when every word was accepted. An empty list gives valid defaults.
  a.valid = true;
  return a;
}

std::u16string defaultLogName(const std::u16string& ownPath) { return Get主檔名(ownPath) + u".log"; }

TargetFolderProblem checkTargetFolder(const std::u16string& folder, const std::u16string& windowsFolder,
                                      std::u16string& target) {
  // d is the drive letter in upper case ('c' gives 'C'). Any other character falls outside A..Z
  // and gives NotAbsolute.
  const char16_t d = folder.empty() ? 0 : static_cast<char16_t>(lowerAscii(folder[0]) - 32);
  if (folder.size() < 3 || d < u'A' || d > u'Z' || folder[1] != u':' || folder[2] != u'\\')
    return TargetFolderProblem::NotAbsolute;
  const std::u16string rest = folder.substr(3);
  switch (checkInstallFolder(rest)) {
    case InstallFolderProblem::None:
      // A clean but empty rest is the drive root, the same as a rest with no folder name.
      if (!rest.empty()) break;
      [[fallthrough]];
    case InstallFolderProblem::NoFolderName:
      return TargetFolderProblem::DriveRoot;
    default:
      return TargetFolderProblem::BadName;
  }
  target = std::u16string{d, u':', u'\\'} + normalInstallFolder(rest) + u"\\";
  std::u16string windows = windowsFolder;
  while (!windows.empty() && windows.back() == u'\\') windows.pop_back();
  windows += u'\\';
  // Because windows ends in exactly one backslash, "C:\Windows2\" is not taken as inside
  // "C:\Windows\". The size test skips an empty or root-only system folder.
  if (windows.size() > 3 && target.size() >= windows.size() &&
      samePath(target.substr(0, windows.size()), windows))
    return TargetFolderProblem::SystemFolder;
  return TargetFolderProblem::None;
}

std::u16string runMutexName(const std::u16string& installFolder) {
  return u"Global\\" + uninstallKeyName(installFolder);
}

std::u16string logLine(LogKind kind, const std::u16string& subject, const char16_t* detail, uint64_t number) {
  static const char16_t* const kWords[] = {u"file ",    u"folder ", u"shortcut ", u"register ", u"registry ",
                                           u"removed ", u"note ",   u"error ",    u"exit "};
  std::u16string line = kWords[static_cast<int>(kind)] + subject;
  // An error's reason follows ": ". Any other detail follows a blank.
  if (detail && *detail) (line += kind == LogKind::Error ? u": " : u" ") += detail;
  // kWords must keep LogKind's order. logLine(File, u"a.txt", nullptr, 12) gives "file a.txt (12
  // bytes)\r\n". For Exit, the code follows the subject directly.
  if (kind == LogKind::File || kind == LogKind::Exit) {
    const std::u16string n = decimal(static_cast<int64_t>(number));
    line += kind == LogKind::Exit ? n : u" (" + n + u" bytes)";
  }
  return line + u"\r\n";
}

}  // namespace qav
