/*
 * Tests the install planner, which combines an archive header, the parsed setup switches and facts
 * about the machine into a plan. The plan gives a target folder and its base, or a refusal with an
 * exit code and message. It also gives the scope of the shortcuts and the uninstall entry, the
 * question shown to the user, and the steps after the files are written. The helpers build a
 * default header, switches and machine, so each case changes only what it tests. The smaller
 * helpers the plan uses are checked on their own at the end.
 */
#include "install_plan.h"

#include <gtest/gtest.h>

#include "test_data.h"
#include "utf8.h"

namespace {

using qav::ItemKind;
using qav::SetupMode;
using qav::SetupScope;

// Converts to UTF-8 so the expectations below compare and report narrow strings.
std::string narrow(const std::u16string& s) { return qav::toUtf8(s); }

// A machine with known Program Files and Windows folders, running the package from D:\dl. The
// package's stem, tool_setup, names the self-extract folder in the cases below.
qav::InstallFacts facts() {
  qav::InstallFacts f;
  f.ownPath = u"D:\\dl\\tool_setup.exe";
  f.programFiles = u"C:\\Program Files";
  f.windowsFolder = u"C:\\Windows";
  return f;
}

// An install-package header. Passing false for underProgramFiles sends the files beside the
// package instead of into Program Files.
qav::ArchiveHeader setup(const std::u16string& mainProgram, bool underProgramFiles = true) {
  qav::ArchiveHeader h = qav::testdata::qavHeader(qav::kInstallPackage);
  h.mainProgram = mainProgram;
  h.installUnderProgramFiles = underProgramFiles;
  return h;
}

// Marks the switches as successfully parsed. The defaults are an interactive run with no /D=
// folder and the scope the package chose.
qav::SetupArgs args(SetupMode mode = SetupMode::Interactive, std::u16string folder = u"",
                    SetupScope scope = SetupScope::AsPackaged) {
  qav::SetupArgs a;
  a.valid = true;
  a.mode = mode;
  a.folder = std::move(folder);
  a.scope = scope;
  return a;
}

// Where the files go and the folder below which no link may stand, or the
// refusal, from the header, /D= and the machine.
TEST(InstallPlan, TargetOrRefusal) {
  // Leading and trailing backslashes in the folder name add no empty parts: the target is
  // C:\Program Files\QAV Stub Test\Kit\.
  qav::ArchiveHeader nested = setup(u"kit_setup.exe");
  nested.installFolderName = u"\\QAV Stub Test\\Kit\\";
  qav::ArchiveHeader outside = setup(u"a.exe");
  // The two .. parts would climb out of Program Files into C:\Windows, so the whole package is
  // refused.
  outside.installFolderName = u"..\\..\\Windows";
  qav::ArchiveHeader self = qav::testdata::qavHeader(qav::kSelfExtracting);
  qav::InstallFacts noProgramFiles = facts();
  noProgramFiles.programFiles.clear();
  const std::u16string outsideMessage =
      u"安裝資料夾「..\\..\\Windows」不是程式集資料夾之內的資料夾名稱，整個集裝檔不予處理。程式結束。";
  const struct {
    const char* what;
    qav::ArchiveHeader header;
    qav::SetupArgs args;
    qav::InstallFacts facts;
    int exitCode;
    std::u16string target, base, message;
  } cases[] = {
      {"named after the program", setup(u"run.bat"), args(), facts(), 0, u"C:\\Program Files\\run\\",
       u"C:\\Program Files", u""},
      {"nested folder name", nested, args(), facts(), 0, u"C:\\Program Files\\QAV Stub Test\\Kit\\",
       u"C:\\Program Files", u""},
      {"beside the package", setup(u"a.exe", false), args(), facts(), 0, u"D:\\dl\\tool_setup\\", u"D:\\dl\\", u""},
      {"self-extracting", self, args(SetupMode::Silent), facts(), 0, u"D:\\dl\\tool_setup\\", u"D:\\dl\\", u""},
      {"/D= wins", setup(u"a.exe"), args(SetupMode::Silent, u"c:\\Apps\\\\Tool"), facts(), 0, u"C:\\Apps\\Tool\\",
       u"C:", u""},
      {"outside Program Files", outside, args(), facts(), qav::kExitFailure, u"", u"", outsideMessage},
      {"no Program Files", setup(u"a.exe"), args(), noProgramFiles, qav::kExitFailure, u"", u"",
       u"找不到系統的程式集資料夾，整個集裝檔不予處理。程式結束。"},
      {"/D= in Windows", setup(u"a.exe"), args(SetupMode::Silent, u"C:\\Windows\\Tool"), facts(), qav::kExitFailure,
       u"", u"", u"/D= 須是本機完整路徑，不可是磁碟根目錄或 Windows 資料夾：C:\\Windows\\Tool"},
      {"/D= relative", setup(u"a.exe"), args(SetupMode::Silent, u"Tool"), facts(), qav::kExitFailure, u"", u"",
       u"/D= 須是本機完整路徑，不可是磁碟根目錄或 Windows 資料夾：Tool"},
      {"self-extracting /P", self, args(SetupMode::Passive), facts(), qav::kExitBadCommandLine, u"", u"",
       u"a switch only an install package takes"},
      {"self-extracting /ALLUSERS", self, args(SetupMode::Silent, u"", SetupScope::AllUsers), facts(),
       qav::kExitBadCommandLine, u"", u"", u"a switch only an install package takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qav::InstallPlan p = qav::planInstall(c.header, c.args, c.facts);
    EXPECT_EQ(p.exitCode, c.exitCode);
    EXPECT_EQ(narrow(p.message), narrow(c.message));
    // A refused plan's target and base are not checked; only its exit code and message matter.
    if (p.refused()) continue;
    EXPECT_EQ(narrow(p.target), narrow(c.target));
    EXPECT_EQ(narrow(p.base), narrow(c.base));
  }
}

// /D= may name a folder below the folders programs and users share, never one
// of them itself: two products there would share one uninstall.
TEST(InstallPlan, SharedFoldersThemselvesAreRefused) {
  qav::InstallFacts f = facts();
  // Program Files comes from facts(), the rest from sharedFolders. The Users folder and each
  // folder directly in it count as shared, but folders further down do not.
  f.sharedFolders = {u"C:\\Program Files (x86)", u"C:\\ProgramData", u"D:\\Profiles\\bob"};
  f.profilesFolder = u"C:\\Users";
  const struct {
    std::u16string folder;
    bool refused;
  } cases[] = {
      {u"C:\\Program Files", true},
      {u"c:\\PROGRAM FILES\\", true},
      {u"C:\\Program Files (x86)", true},
      {u"C:\\ProgramData", true},
      {u"C:\\Users", true},
      {u"C:\\Users\\alice", true},
      {u"C:\\users\\Public\\", true},
      {u"D:\\Profiles\\bob", true},  // the user's profile outside Users
      {u"C:\\Program Files\\Tool", false},
      {u"C:\\ProgramData\\Tool", false},
      {u"C:\\Users\\alice\\Tools", false},
      {u"C:\\Apps", false},
  };
  for (const auto& c : cases) {
    // Each folder goes in as /D= of a silent run, and every refusal carries the same message
    // ending in that folder.
    const qav::InstallPlan p = qav::planInstall(setup(u"a.exe"), args(SetupMode::Silent, c.folder), f);
    EXPECT_EQ(p.refused(), c.refused) << narrow(c.folder);
    if (c.refused) {
      EXPECT_EQ(narrow(p.message), narrow(u"/D= 不可是多個程式或使用者共用的資料夾本身（Program Files、ProgramData、"
                                          u"Users、使用者的資料夾），請指定其中的一個資料夾：" + c.folder));
    }
  }
}

// Whose shortcuts and which hive: SYSTEM and /ALLUSERS install for every
// user; the entry goes per machine for those and for Program Files (unless
// /CURRENTUSER). Only an interactive install under Program Files asks.
TEST(InstallPlan, ScopeAndQuestion) {
  // Each row gives the inputs (Program Files, mode, scope, running as SYSTEM) and the expected
  // outputs: shortcuts for all users, an entry per machine, and whether a question is asked.
  // /CURRENTUSER under SYSTEM still keeps both to the user.
  const struct {
    bool underProgramFiles;
    SetupMode mode;
    SetupScope scope;
    bool system;
    bool allUsers, perMachine, asks;
  } cases[] = {
      {true, SetupMode::Interactive, SetupScope::AsPackaged, false, false, true, true},
      {true, SetupMode::Silent, SetupScope::AsPackaged, false, false, true, false},
      {true, SetupMode::Passive, SetupScope::CurrentUser, false, false, false, false},
      {true, SetupMode::Silent, SetupScope::AsPackaged, true, true, true, false},
      {true, SetupMode::Silent, SetupScope::CurrentUser, true, false, false, false},
      {false, SetupMode::Interactive, SetupScope::AsPackaged, false, false, false, false},
      {false, SetupMode::Silent, SetupScope::AllUsers, false, true, true, false},
      {false, SetupMode::Silent, SetupScope::AsPackaged, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.underProgramFiles << " mode " << int(c.mode) << " scope "
                                      << int(c.scope) << " system " << c.system);
    qav::ArchiveHeader h = setup(u"run.bat", c.underProgramFiles);
    h.desktopShortcut = true;
    h.shortcutName = u"Run";
    qav::InstallFacts f = facts();
    f.runsAsSystem = c.system;
    const qav::InstallPlan p = qav::planInstall(h, args(c.mode, u"", c.scope), f);
    EXPECT_EQ(p.allUsers, c.allUsers);
    EXPECT_EQ(p.entryPerMachine, c.perMachine);
    EXPECT_EQ(p.question.empty(), !c.asks);
    // Only the desktop shortcut is set in the header, so every row plans exactly one.
    ASSERT_EQ(p.shortcutCount, 1);
  }
  // The default question names the program's stem, run, and Program Files as the place.
  EXPECT_EQ(narrow(qav::planInstall(setup(u"run.bat"), args(), facts()).question),
            narrow(u"QAV 自動安裝程式，正要安裝軟體〔run〕於程式集。\r\n同意這項安裝嗎？"));
  // /D= elsewhere: the question names that folder, and the entry is the user's,
  // as for any install outside Program Files; /D= inside it is per machine.
  qav::InstallPlan p = qav::planInstall(setup(u"run.bat"), args(SetupMode::Interactive, u"C:\\Apps\\記帳"), facts());
  EXPECT_EQ(narrow(p.question), narrow(u"QAV 自動安裝程式，正要安裝軟體〔run〕於「C:\\Apps\\記帳\\」。\r\n同意這項安裝嗎？"));
  EXPECT_FALSE(p.entryPerMachine);
  // The Program Files test ignores case but compares whole folder names, so Program Files2 is not
  // inside it.
  EXPECT_TRUE(qav::planInstall(setup(u"a", false), args(SetupMode::Silent, u"c:\\program files\\Kit"), facts())
                  .entryPerMachine);
  EXPECT_FALSE(qav::planInstall(setup(u"a", false), args(SetupMode::Silent, u"C:\\Program Files2\\Kit"), facts())
                   .entryPerMachine);
}

// After the files: the icon, the shortcuts, the components and the command.
TEST(InstallPlan, StepsAfterTheFiles) {
  qav::ArchiveHeader h = setup(u"bin\\run.bat");
  // One header sets all three shortcuts, component registration and a post-install command, so a
  // single plan exercises every later step.
  h.desktopShortcut = h.programsMenuShortcut = h.startWithWindows = true;
  h.shortcutName = u"工具";
  h.registerComponents = true;
  // Only A.DLL and b.ocx count as components. The extension must be .dll or .ocx in any case;
  // c.dll.bak ends in .bak, and x.dll is added as a folder.
  for (const char16_t* name : {u"bin\\run.bat", u"A.DLL", u"b.ocx", u"c.dll.bak"})
    ASSERT_TRUE(qav::appendEntry(h.entries, name, 1, 0, 0).ok());
  ASSERT_TRUE(qav::appendFolder(h.entries, u"x.dll").ok());
  h.postCommand = u"setup.exe /quiet 第二";
  qav::InstallPlan p = qav::planInstall(h, args(), facts());
  const std::u16string target = u"C:\\Program Files\\run\\";
  // A .bat program gets the built-in cmd icon, stored as cmd.ico in the target.
  EXPECT_EQ(narrow(p.iconType), "cmd");
  EXPECT_EQ(narrow(p.iconLocation), narrow(target + u"cmd.ico"));
  EXPECT_EQ(narrow(p.shortcutTarget), narrow(target + u"bin\\run.bat"));
  // The work folder is the main program's own folder within the target.
  EXPECT_EQ(narrow(p.workFolder), narrow(target + u"bin\\"));
  ASSERT_EQ(p.shortcutCount, 3);
  const ItemKind kinds[] = {ItemKind::DesktopShortcut, ItemKind::ProgramsShortcut, ItemKind::StartupShortcut};
  // Shortcuts come in a fixed order: desktop, programs menu, startup.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(p.shortcuts[k].kind, kinds[k]);
  EXPECT_EQ(narrow(p.shortcutFile), narrow(u"工具.lnk"));
  EXPECT_TRUE(p.shortcutNameOk);
  EXPECT_EQ(p.components, (std::vector<std::u16string>{u"A.DLL", u"b.ocx"}));
  EXPECT_EQ(narrow(p.postProgram), narrow(target + u"setup.exe"));
  // The program part is joined to the target, and the parameters keep their leading space.
  EXPECT_EQ(narrow(p.postParameters), narrow(u" /quiet 第二"));
  EXPECT_TRUE(p.postStarts && p.closePrograms && p.leaveUninstaller);
  // Silent: the command is not started; a name that is no file name fails its shortcut.
  h.shortcutName = u"..\\工具";
  p = qav::planInstall(h, args(SetupMode::Silent), facts());
  EXPECT_FALSE(p.postStarts);
  EXPECT_FALSE(p.shortcutNameOk);
  // The package's own icon; no built-in one for an extension without it.
  h.shortcutIcon = u"tool.exe,3";
  p = qav::planInstall(h, args(), facts());
  EXPECT_EQ(narrow(p.iconType), "");
  EXPECT_EQ(narrow(p.iconLocation), narrow(target + u"tool.exe,3"));
  h.shortcutIcon.clear();
  h.mainProgram = u"Makefile";
  // Makefile has no extension, so there is neither a built-in icon type nor an icon location.
  EXPECT_EQ(narrow(qav::planInstall(h, args(), facts()).iconLocation), "");
}

// A valid name is relative, made of one or more ordinary folder names, with leading, trailing or
// repeated backslashes allowed. Refused are: empty or only separators, parts of dots or dots and
// spaces, .. through either slash, drive forms, colons, a part ending in a dot, characters such as
// <, and device names like NUL or com1.
TEST(InstallPlan, InstallFolderNameMustStayInsideProgramFiles) {
  const struct {
    const char16_t* name;
    bool inside;
  } cases[] = {
      {u"Acme", true},
      {u"公司名稱\\產品名稱", true},
      {u"\\Acme", true},
      {u"Acme\\", true},
      {u"\\Acme Tools\\Kit\\", true},
      {u"", false},
      {u"\\", false},
      {u"..", false},
      {u"..\\Windows", false},
      {u"Acme\\..\\..\\Windows", false},
      {u"Acme/../../Windows", false},
      {u"...", false},
      {u". .", false},
      {u"Acme\\.", false},
      {u"C:\\Windows", false},
      {u"C:Windows", false},
      {u"Acme:stream", false},
      // A run of "\" counts as one, as the settings dialog has it.
      {u"\\\\server\\share", true},
      {u"Acme\\\\Tools", true},
      {u"Acme\\\\", true},
      {u"Acme\\Tool.", false},
      {u"Acme\\a<b", false},
      {u"NUL", false},
      {u"Acme\\com1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qav::staysInside(c.name), c.inside) << narrow(c.name);
}

TEST(InstallPlan, TargetsIconsComponentsAndCommand) {
  // Beside the executable, named after it; the drive letter upper-cased.
  EXPECT_EQ(qav::selfExtractTarget(u"d:\\dl\\tools_self.exe"), u"D:\\dl\\tools_self\\");
  EXPECT_EQ(qav::selfExtractTarget(u"C:\\v1.2\\kit.v2_self.exe"), u"C:\\v1.2\\kit.v2_self\\");

  for (const char16_t* name : {u"A.DLL", u"b.ocx", u"x.Ocx"}) EXPECT_TRUE(qav::isComponent(name));
  for (const char16_t* name : {u"c.dll.bak", u"dll", u"readme.txt"}) EXPECT_FALSE(qav::isComponent(name));

  // The icon type is mapped from the extension and is not the extension itself: .docx gives doc,
  // and upper-case PPS gives pps.
  EXPECT_EQ(qav::defaultIconType(u"run.bat"), u"cmd");
  EXPECT_EQ(qav::defaultIconType(u"report.docx"), u"doc");
  EXPECT_EQ(qav::defaultIconType(u"SHOW.PPS"), u"pps");
  EXPECT_EQ(qav::defaultIconType(u"Makefile"), u"");

  // The program runs up to the first space, and the parameters keep that space. A quoted program
  // runs to its closing quote without the quotes. An unclosed quote takes the rest of the text as
  // the program.
  struct {
    const char16_t *command, *program, *parameters;
  } commands[] = {
      {u"setup.exe /quiet", u"setup.exe", u" /quiet"},
      {u"readme.txt", u"readme.txt", u""},
      {u" x", u"", u" x"},
      // A quoted program keeps its spaces.
      {u"\"C:\\Program Files\\a.exe\" /s", u"C:\\Program Files\\a.exe", u" /s"},
      {u"\"my tool.exe\"", u"my tool.exe", u""},
      {u"\"never closed /x", u"never closed /x", u""},
  };
  for (const auto& c : commands) {
    std::u16string program, parameters;
    qav::splitCommand(c.command, program, parameters);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(parameters, c.parameters);
  }
  // Never left to a search: relative names are the installed files.
  const std::u16string target = u"D:\\dl\\kit\\";
  EXPECT_EQ(qav::commandProgramPath(target, u"setup.exe"), u"D:\\dl\\kit\\setup.exe");
  EXPECT_EQ(qav::commandProgramPath(target, u"bin\\x.exe"), u"D:\\dl\\kit\\bin\\x.exe");
  EXPECT_EQ(qav::commandProgramPath(target, u"C:\\Tools\\x.exe"), u"C:\\Tools\\x.exe");
  EXPECT_EQ(qav::commandProgramPath(target, u"\\Tools\\x.exe"), u"D:\\Tools\\x.exe");
  EXPECT_EQ(qav::commandProgramPath(target, u"\\\\srv\\x.exe"), u"\\\\srv\\x.exe");
}

}  // namespace
