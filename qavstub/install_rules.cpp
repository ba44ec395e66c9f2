/*
 * Each rule works on the strings alone and depends on the core path helpers only for the drive,
 * folder, base name and extension parts. The install plan uses them to pick a target folder,
 * recognise components, choose an icon and locate the post-extract program.
 */
#include "install_rules.h"

#include <utility>

#include "archive.h"
#include "install_folder.h"
#include "pathname.h"

namespace qavstub {

bool staysInside(const std::u16string& folderName) {
  return !folderName.empty() && qav::checkInstallFolder(folderName) == qav::InstallFolderProblem::None;
}

std::u16string programFilesTarget(std::u16string programFiles, const std::u16string& folderName) {
  return qav::installFolderTarget(std::move(programFiles), folderName);
}

std::u16string selfExtractTarget(const std::u16string& ownPath) {
  return qav::Get磁碟名(ownPath) + qav::Get路徑名(ownPath) +
         qav::Get主檔名(ownPath) + u"\\";
}

namespace {
// Only A to Z are folded, so any other letter keeps its case.
std::u16string asciiLower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}
}  // namespace

bool isComponent(const std::u16string& name) {
  // Names shorter than ".dll" cannot end in it, and the length check keeps substr in range.
  if (name.size() < 4) return false;
  const std::u16string tail = asciiLower(name.substr(name.size() - 4));
  return tail == u".dll" || tail == u".ocx";
}

std::u16string defaultIconType(const std::u16string& mainProgram) {
  // The first character of the extension is dropped before taking up to three more.
  std::u16string type = asciiLower(qav::Get副檔名(mainProgram).substr(1, 3));
  return type == u"bat" ? std::u16string(u"cmd") : type;
}

void splitCommand(const std::u16string& command, std::u16string& program,
                  std::u16string& parameters) {
  if (!command.empty() && command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    // `"a b.exe" /q` gives program `a b.exe` and parameters ` /q`.
    program = command.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
    parameters = close == std::u16string::npos ? std::u16string() : command.substr(close + 1);
    return;
  }
  const size_t space = command.find(u' ');
  program = command.substr(0, space);
  parameters = space == std::u16string::npos ? std::u16string() : command.substr(space);
}

std::u16string commandProgramPath(const std::u16string& target, const std::u16string& program) {
  // Only the second character is checked, so "C:x.exe" also counts as absolute.
  if (program.size() >= 2 && program[1] == u':') return program;
  if (program.size() >= 2 && program[0] == u'\\' && program[1] == u'\\') return program;
  // `\x\a.exe` with target `D:\app\` gives `D:\x\a.exe`.
  if (!program.empty() && program[0] == u'\\') return qav::Get磁碟名(target) + program;
  return target + program;
}

}  // namespace qavstub
