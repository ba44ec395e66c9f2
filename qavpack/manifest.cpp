/*
 * Builds the winget installer manifest as text, one YAML line at a time. defaultInstallFolder
 * decides whether the package goes under a program-files folder. That choice sets the heading
 * comment, the Scope and whether a ProductCode line is written. Values the user gives pass through
 * valueOr, which quotes them or puts in a placeholder.
 */
#include "manifest.h"

#include "install_folder.h"
#include "output.h"
#include "pathname.h"
#include "uninstall_record.h"
#include "utf8.h"

namespace qavpack {
namespace {

// A YAML single-quoted scalar: nothing in it is special but the quote itself.
std::string quoted(const std::string& text) {
  std::string q = "'";
  // Doubling is the only escape a single-quoted scalar needs: it's becomes 'it''s'.
  for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string valueOr(const std::string& value, const std::string& placeholder) {
  return quoted(value.empty() ? placeholder : value);
}

}  // namespace

std::u16string programFilesFolderText(const qav::ArchiveHeader& h) {
  // With no folder name in the header, the folder is what qav::Get主檔名 gives for the main program.
  return h.installFolderName.empty() ? qav::Get主檔名(h.mainProgram) : h.installFolderName;
}

std::u16string defaultInstallFolder(const qav::ArchiveHeader& h, const std::u16string& programFiles) {
  // Empty stands for a folder beside the installer; wingetManifest then writes user scope and no
  // ProductCode.
  if (!h.installUnderProgramFiles) return u"";
  return qav::installFolderTarget(programFiles, programFilesFolderText(h));
}

std::string wingetManifest(const qav::ArchiveHeader& h, const ManifestFacts& f) {
  const std::u16string folder = defaultInstallFolder(h);
  const std::string name = shown(f.file);
  std::string y = "# winget installer manifest of " + name + ", printed by qavpack " +
                  QAV_VERSION_TEXT + "\n";
  if (folder.empty())
    y += "# It installs into a folder beside itself: its Uninstall entry is named after that\n"
         "# folder, so no ProductCode can be given for every machine.\n";
  else
    y += "# ProductCode: the Uninstall entry it writes for " + shown(folder) +
         "\n# (another program-files folder or /D= gives the entry another name)\n";
  y += "PackageIdentifier: " + valueOr(f.id, "<Publisher.Package>") + "\n";
  y += "PackageVersion: " + valueOr(f.version, "<version>") + "\n";
  y += "InstallerType: exe\n";
  y += std::string("Scope: ") + (folder.empty() ? "user" : "machine") + "\n";
  y += "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n";
  y += "InstallerSwitches:\n"
       "  Silent: /S\n"
       "  SilentWithProgress: /P\n"
       "  InstallLocation: '/D=\"<INSTALLPATH>\"'\n"
       "  Log: '/LOG=\"<LOGPATH>\"'\n";
  // 0 is success and 1603 a failure to winget already; these say which.
  y += "ExpectedReturnCodes:\n"
       "- InstallerReturnCode: 1602\n  ReturnResponse: cancelledByUser\n"
       "- InstallerReturnCode: 1618\n  ReturnResponse: installInProgress\n"
       "- InstallerReturnCode: 1639\n  ReturnResponse: invalidParameter\n";
  // Installing again into the same folder updates the install and its entry.
  y += "UpgradeBehavior: install\n";
  // The ProductCode is the Uninstall key name that qav::uninstallKeyName derives from the default
  // folder.
  if (!folder.empty()) y += "ProductCode: " + qav::toUtf8(qav::uninstallKeyName(folder)) + "\n";
  y += "Installers:\n- Architecture: x64\n";
  y += "  InstallerUrl: " + valueOr(f.url, "<URL of " + name + ">") + "\n";
  // The digest goes in as given and unquoted.
  y += "  InstallerSha256: " + f.sha256 + "\n";
  y += "ManifestType: installer\nManifestVersion: 1.6.0\n";
  return y;
}

}  // namespace qavpack
