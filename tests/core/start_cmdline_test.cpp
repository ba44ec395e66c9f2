/*
 * Checks the start-program helpers. ParseCommandLine fills a StartCommand from "key=value"
 * switches and command words. isBareProgramName accepts only a plain ".exe" file name, and
 * isRemovableProgramKey accepts only a registry key path deep enough below Software and outside
 * the listed system subtrees. Each row is traced with its input in UTF-8.
 */
#include "start_cmdline.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

using namespace qav;

TEST(StartCommandLine, Switches) {
  // programName is the last part of programKey, and command falls back to "update" when no
  // lower-case command word appears.
  const struct {
    std::u16string line;
    std::u16string command, runFile, programKey, programName, newVersion;
    // Read as a signed 32-bit value: "-2147483633" is 0x8000000F, "4294967295" does not fit and
    // gives 0, and "255x" keeps its leading digits.
    int32_t color;
    bool tempdir;
  } cases[] = {
      // as the main program writes it: no blank before /name=
      {u"/run=qav.exe /newver=4.4.14/name=QAV集裝檔 /update /rgb=12632256 /tempdir", u"update",
       u"qav.exe", u"QAV集裝檔", u"QAV集裝檔", u"4.4.14", 12632256, true},
      // a blank ends the value
      {u"/run=qav.exe /name=QAV 集裝檔 /reboot", u"reboot", u"qav.exe", u"QAV", u"QAV", u"", 0,
       false},
      {u"/name=Software\\Vendor\\Tool /uninstall", u"uninstall", u"", u"Software\\Vendor\\Tool",
       u"Tool", u"", 0, false},
      // switches in upper case are not recognised
      {u"/RUN=qav.exe /REBOOT /RGB=5", u"update", u"", u"", u"", u"", 0, false},
      // runs of blanks, and switches without any separator
      {u"   /run=a.exe    /setup/rgb=-2147483633", u"setup", u"a.exe", u"", u"", u"",
       static_cast<int32_t>(0x8000000F), false},
      // the value runs to a repetition of the key, in any letter case
      {u"/run=a.exeRUN=b.exe", u"update", u"a.exe", u"", u"", u"", 0, false},
      // rgb= that is no number, or too large, is 0
      {u"/rgb=blue", u"update", u"", u"", u"", u"", 0, false},
      {u"/rgb=4294967295", u"update", u"", u"", u"", u"", 0, false},
      {u"/rgb=255x", u"update", u"", u"", u"", u"", 255, false},
      // the last command word wins; "update" is the default
      {u"/reboot /uninstall", u"uninstall", u"", u"", u"", u"", 0, false},
      {u"/update", u"update", u"", u"", u"", u"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.line));
    StartCommand s;
    // ParseCommandLine returns false for every line here and true for the empty line below, whose
    // fields are not checked.
    EXPECT_FALSE(ParseCommandLine(c.line, s));
    EXPECT_EQ(s.command, c.command);
    EXPECT_EQ(s.runFile, c.runFile);
    EXPECT_EQ(s.programKey, c.programKey);
    EXPECT_EQ(s.programName, c.programName);
    EXPECT_EQ(s.newVersion, c.newVersion);
    EXPECT_EQ(s.windowColor, c.color);
    EXPECT_EQ(s.tempdir, c.tempdir);
  }
  StartCommand empty;
  EXPECT_TRUE(ParseCommandLine(u"", empty));
}

TEST(StartCommandLine, ProgramNames) {
  // A name must end in ".exe" in any letter case, have a stem before it, and carry no folder,
  // drive, separator or wildcard.
  const struct {
    std::u16string name;
    bool ok;
  } cases[] = {{u"qav.exe", true},        {u"QAV集裝檔.EXE", true}, {u".exe", false},
               {u"qav", false},           {u"qav.exe.txt", false},  {u"..\\qav.exe", false},
               {u"C:qav.exe", false},     {u"a/qav.exe", false},    {u"\\\\srv\\q.exe", false},
               {u"", false},              {u"q?.exe", false}};
  for (const auto& c : cases) EXPECT_EQ(isBareProgramName(c.name), c.ok) << toUtf8(c.name);
}

TEST(StartCommandLine, RemovableKeys) {
  const struct {
    std::u16string key;
    bool ok;
  } cases[] = {
      {u"Software\\Vendor\\Tool", true},
      {u"Software\\QAV\\qav", true},
      {u"\\software\\Vendor\\Tool\\Sub\\", true},
      {u"Software\\\\Vendor\\ Tool ", true},
      {u"", false},
      {u"\\", false},
      {u" ", false},
      {u"Software", false},
      {u"software\\", false},
      {u"\\Software\\\\", false},
      {u"Software\\Vendor", false},  // every tool of the vendor
      {u"Control Panel", false},
      {u"Environment", false},
      {u"Console", false},
      {u"Network\\Z", false},
      {u"AppEvents\\Schemes", false},
      {u"AppEvents\\Schemes\\Apps", false},
      {u"Control Panel\\Desktop\\Colors", false},
      {u"Software\\Microsoft", false},
      {u"Software\\Classes\\", false},
      {u"Software\\Microsoft\\Windows", false},
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", false},
      {u"Software\\Classes\\CLSID", false},
      {u"SOFTWARE\\policies\\Vendor", false},
      {u"Software\\Wow6432Node\\Vendor\\Tool", false},
      {u"Software\\ Wine \\Fonts", false},
      {u"Software\\\uFF2D\\x", true},  // a full-width M is another key
      {u"Software\\Vendor\\..\\..\\Environment", false},
      {u"Software\\Vendor\\.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRemovableProgramKey(c.key), c.ok) << toUtf8(c.key);
}

}  // namespace
