/*
 * Checks the setup command-line helpers against tables of inputs. parseSetupArgs reads a switch
 * line for one of three switch sets into a SetupArgs. checkTargetFolder turns a folder value into
 * a normalized target or names its problem. logLine and runMutexName format log lines and the
 * per-folder mutex name. Each table row runs in a loop under SCOPED_TRACE, so a failure names the
 * input that broke it.
 */
#include "setup_cmdline.h"

#include <gtest/gtest.h>

#include "uninstall_record.h"
#include "utf8.h"

namespace {

using qav::SetupMode;
using qav::SetupScope;
using qav::SwitchSet;

// Converts through qav::toUtf8 so gtest traces can print UTF-16 input, including the non-ASCII
// folder names in the tables.
std::string narrow(const std::u16string& s) { return qav::toUtf8(s); }

TEST(SetupArgs, SwitchesAsDeploymentToolsWriteThem) {
  // One-letter aliases keep each table row on one line; the three switch sets accept different
  // switches, as the X and U rows at the end of the table show.
  constexpr SwitchSet I = SwitchSet::InstallPackage, X = SwitchSet::SelfExtractor, U = SwitchSet::Uninstaller;
  constexpr SetupMode N = SetupMode::Interactive, P = SetupMode::Passive, S = SetupMode::Silent;
  constexpr SetupScope K = SetupScope::AsPackaged, A = SetupScope::AllUsers, C = SetupScope::CurrentUser;
  // Fields after valid have defaults, so a row lists values only up to its last non-default one;
  // refused rows give just the set, the line and false.
  struct Case {
    SwitchSet set;
    std::u16string args;
    bool valid;
    SetupMode mode = N;
    std::u16string folder = {};
    bool log = false;
    std::u16string logFile = {};
    SetupScope scope = K;
    bool help = false;
  };
  // Switches match in any letter case and with either "/" or "-"; "/VerySilent" gives Silent while
  // "/SILENT" gives Passive, so "/SILENT" is not another spelling of "/S".
  const Case cases[] = {
      {I, u"", true},
      {I, u"/S", true, S},
      {I, u"-quiet", true, S},
      {I, u"/VerySilent", true, S},
      {I, u"/p", true, P},
      {I, u"-PASSIVE", true, P},
      {I, u"/SILENT", true, P},
      {I, u"/S /D=C:\\Apps\\Tool", true, S, u"C:\\Apps\\Tool"},
      // Unquoted, the folder runs to a blank and "/" (the next switch) or to the
      // end of the line; quoted, to the quote.
      {I, u"/S /D=C:\\Program Files\\Tool  ", true, S, u"C:\\Program Files\\Tool"},
      {I, u"/S /D=C:\\Apps\\記帳 /LOG=C:\\install.log", true, S, u"C:\\Apps\\記帳", true, u"C:\\install.log"},
      {I, u"/D=C:\\My Apps - Tools\\x  /S", true, S, u"C:\\My Apps - Tools\\x"},
      {I, u"/DIR=C:\\a b /ALLUSERS /S", true, S, u"C:\\a b", false, u"", A},
      {I, u"/D=C:\\a/b /S", true, S, u"C:\\a/b"},  // kept whole; the folder check refuses it
      {I, u"/DIR=\"C:\\a b\" /LOG", true, N, u"C:\\a b", true},
      {I, u"\"/LOG=C:\\my logs\\x.log\" /S", true, S, u"", true, u"C:\\my logs\\x.log"},
      {I, u"/log=x.log /ALLUSERS /s", true, S, u"", true, u"x.log", A},
      {I, u"/CurrentUser", true, N, u"", false, u"", C},
      {I, u"/?", true, N, u"", false, u"", K, true},
      {I, u"-help", true, N, u"", false, u"", K, true},
      {X, u"/S /D=D:\\out", true, S, u"D:\\out"},
      {U, u"/S /LOG=u.log", true, S, u"", true, u"u.log"},
      // Anything else, a repeat or a contradiction refuses the whole line.
      {I, u"x", false},
      {I, u"/X", false},
      {I, u"/Silently", false},
      {I, u"S", false},
      {I, u"/S /S", false},
      {I, u"/S /P", false},
      {I, u"/ALLUSERS /CURRENTUSER", false},
      {I, u"/D=", false},
      {I, u"/D=\"\"", false},
      {I, u"/LOG=", false},
      {I, u"/LOG /LOG=x", false},
      {I, u"/D", false},
      {I, u"/S \"/D=C:\\a", false},  // unclosed quote
      {X, u"/P", false},
      {X, u"/ALLUSERS", false},
      {X, u"/?", false},
      {U, u"/D=C:\\x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.args));
    const qav::SetupArgs a = qav::parseSetupArgs(c.args, c.set);
    // ASSERT_EQ leaves the whole test at the first row whose validity differs, so the rows after
    // it are not checked until that row passes.
    ASSERT_EQ(a.valid, c.valid);
    // A refused row compares nothing more here; what a refused line still keeps is checked in
    // RefusedLineKeepsTheLogBeforeIt.
    if (!c.valid) continue;
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.folder, c.folder);
    EXPECT_EQ(a.log, c.log);
    EXPECT_EQ(a.logFile, c.logFile);
    EXPECT_EQ(a.scope, c.scope);
    EXPECT_EQ(a.help, c.help);
  }
  // Only the file name is kept and its ".exe" is replaced: "D:\\dl\\tools_setup.exe" gives
  // "tools_setup.log", without the "D:\\dl\\" folder.
  EXPECT_EQ(qav::defaultLogName(u"D:\\dl\\tools_setup.exe"), u"tools_setup.log");
}

// The target is compared only for None rows: the drive letter is upper-cased, a doubled "\\"
// collapses and a final "\\" is added, so "d:\\Apps\\\\Tool\\" becomes "D:\\Apps\\Tool\\".
// "C:\\Windowsfoo" passes because the system folder must match a whole name, not a prefix.
TEST(SetupArgs, FolderMustBeAPlainLocalFolderOutsideWindows) {
  using P = qav::TargetFolderProblem;
  const struct {
    std::u16string folder;
    P problem;
    std::u16string target;
  } cases[] = {
      {u"C:\\Apps\\Tool", P::None, u"C:\\Apps\\Tool\\"},
      {u"d:\\Apps\\\\Tool\\", P::None, u"D:\\Apps\\Tool\\"},
      {u"C:\\Windowsfoo", P::None, u"C:\\Windowsfoo\\"},
      {u"Apps\\Tool", P::NotAbsolute, u""},
      {u"C:Tool", P::NotAbsolute, u""},
      {u"\\Tool", P::NotAbsolute, u""},
      {u"\\\\server\\share\\Tool", P::NotAbsolute, u""},
      {u"\\\\?\\C:\\Tool", P::NotAbsolute, u""},
      {u"C:/Tool", P::NotAbsolute, u""},
      {u"1:\\Tool", P::NotAbsolute, u""},
      {u"C:\\", P::DriveRoot, u""},
      {u"C:\\\\", P::DriveRoot, u""},
      {u"C:\\Apps\\..\\Windows", P::BadName, u""},
      {u"C:\\Apps\\CON", P::BadName, u""},
      {u"C:\\Apps\\a/b", P::BadName, u""},
      {u"C:\\Apps\\x:y", P::BadName, u""},
      {u"C:\\Apps\\Tool.", P::BadName, u""},
      {u"C:\\WINDOWS", P::SystemFolder, u""},
      {u"c:\\windows\\System32\\Tool", P::SystemFolder, u""},
      // Folded as the file system folds names: these spell the Windows folder too.
      {u"C:\\Wındows\\System32", P::SystemFolder, u""},
      {u"C:\\Windowſ", P::SystemFolder, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.folder));
    std::u16string target;
    // The Windows folder is passed in, so the result does not depend on the machine running the
    // test.
    EXPECT_EQ(qav::checkTargetFolder(c.folder, u"C:\\Windows\\", target), c.problem);
    if (c.problem == P::None) {
      EXPECT_EQ(target, c.target);
    }
  }
}

// A refused line still says where the log goes, when a /LOG switch came
// before the switch it refuses, and which switch that was.
TEST(SetupArgs, RefusedLineKeepsTheLogBeforeIt) {
  const struct {
    std::u16string args;
    bool log;
    std::u16string logFile, rejected;
  } cases[] = {
      {u"/S /LOG=C:\\x.log /X", true, u"C:\\x.log", u"/X"},
      {u"/LOG /S /S", true, u"", u"/S"},
      {u"/X /LOG=C:\\x.log", false, u"", u"/X"},
      {u"/LOG=a.log /LOG=b.log", true, u"a.log", u"/LOG=b.log"},
  };
  // The rejected field holds the first switch the parser refuses, and the log fields keep only a
  // /LOG seen before it: in "/X /LOG=C:\\x.log" log stays false, while in "/LOG=a.log /LOG=b.log"
  // the second /LOG is the rejected switch and a.log is kept.
  for (const auto& c : cases) {
    const qav::SetupArgs a = qav::parseSetupArgs(c.args, qav::SwitchSet::InstallPackage);
    EXPECT_FALSE(a.valid) << narrow(c.args);
    EXPECT_EQ(a.log, c.log) << narrow(c.args);
    EXPECT_EQ(a.logFile, c.logFile) << narrow(c.args);
    EXPECT_EQ(a.rejected, c.rejected) << narrow(c.args);
  }
}

TEST(SetupArgs, LogLinesAndMutexNames) {
  using K = qav::LogKind;
  // Each line is the kind's word, the path, any detail and "\r\n"; a file line adds its size in
  // bytes, and an error line puts ": " before the detail.
  EXPECT_EQ(qav::logLine(K::File, u"C:\\Apps\\說明.txt", u"", 1234), u"file C:\\Apps\\說明.txt (1234 bytes)\r\n");
  EXPECT_EQ(qav::logLine(K::Folder, u"C:\\Apps\\"), u"folder C:\\Apps\\\r\n");
  EXPECT_EQ(qav::logLine(K::Registry, u"HKLM\\X", u"DisplayName=Tool"), u"registry HKLM\\X DisplayName=Tool\r\n");
  EXPECT_EQ(qav::logLine(K::Error, u"C:\\Apps\\a.dll", u"in use"), u"error C:\\Apps\\a.dll: in use\r\n");
  EXPECT_EQ(qav::logLine(K::Exit, u"", u"", 1603), u"exit 1603\r\n");
  // One name per install folder, for every run whoever starts it: the global
  // namespace, no "\" after it, the spellings the file system takes for one
  // folder giving one name.
  const std::u16string name = qav::runMutexName(u"C:\\Apps\\Tool\\");
  EXPECT_EQ(name, u"Global\\" + qav::uninstallKeyName(u"C:\\Apps\\Tool\\"));
  // Searching from index 7, just past the "\\" of "Global\\", checks that the folder part adds no
  // further "\\".
  EXPECT_EQ(name.find(u'\\', 7), std::u16string::npos);
  // Each pair differs only in letter case, including Cyrillic and Greek letters, accents and a
  // final sigma, and must give one mutex name and one uninstall key name.
  const std::u16string spellings[][2] = {
      {u"C:\\Apps\\Tool\\", u"c:\\apps\\tool\\"},
      {u"C:\\Apps\\Bär\\", u"C:\\APPS\\BÄR\\"},
      {u"C:\\Программы\\Д\\", u"C:\\программы\\д\\"},
      {u"C:\\Σοφίας\\", u"C:\\ΣΟΦΊΑΣ\\"},
  };
  for (const auto& s : spellings) {
    EXPECT_EQ(qav::runMutexName(s[0]), qav::runMutexName(s[1])) << narrow(s[0]);
    EXPECT_EQ(qav::uninstallKeyName(s[0]), qav::uninstallKeyName(s[1])) << narrow(s[0]);
  }
  // A different folder name must give a different mutex name.
  EXPECT_NE(name, qav::runMutexName(u"C:\\Apps\\Tool2\\"));
}

}  // namespace
