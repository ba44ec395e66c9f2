#include "uninstall_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using qav::DiskItem;
using qav::ItemKind;
using qav::StepKind;
using qav::UninstallStep;

qav::UninstallRecord record() {
  qav::UninstallRecord r;
  r.installFolder = u"C:\\Program Files\\Kit\\";
  r.displayName = u"套件";
  r.items = {{ItemKind::File, u"app.exe", 100, 5},  {ItemKind::File, u"a.dll", 200, 6},
             {ItemKind::DesktopShortcut, u"套件.lnk"}, {ItemKind::Component, u"a.dll", 200, 6},
             {ItemKind::File, u"data.txt", 300, 7}};
  return r;
}

TEST(UninstallPlan, RemovesOnlyWhatIsAsInstalledInOrder) {
  const DiskItem app{true, false, 0, 100, 5}, dll{true, false, 0, 200, 6},
      lnk{true, false, 0, 1, 1, false, u"C:\\Program Files\\Kit\\app.exe"};
  constexpr uint32_t kSymlink = 0xA000000C, kJunction = 0xA0000003, kCloud = 0x9000001A, kDedup = 0x80000013;
  struct Case {
    const char* what;
    DiskItem data;  // what stands at data.txt's name
    bool removed;
  };
  const Case cases[] = {
      {"as installed", {true, false, 0, 300, 7}, true},
      {"changed size", {true, false, 0, 301, 7}, false},
      {"changed time", {true, false, 0, 300, 8}, false},
      {"gone", {}, false},
      {"a folder now", {true, true, 0, 300, 7}, false},
      // A link goes as a link, whatever it points to.
      {"symbolic link", {true, false, kSymlink, 9, 9}, true},
      {"junction", {true, false, kJunction, 9, 9}, true},
      // Other reparse points hold the file's data: checked like a file.
      {"changed cloud file", {true, false, kCloud, 301, 7}, false},
      {"changed deduplicated file", {true, false, kDedup, 300, 9}, false},
      {"unchanged cloud file", {true, false, kCloud, 300, 7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UninstallStep> expected = {{StepKind::CloseRunning}, {StepKind::Unregister, 3},
                                           {StepKind::RemoveShortcut, 2}, {StepKind::RemoveFile, 0},
                                           {StepKind::RemoveFile, 1}};
    if (c.removed) expected.push_back({StepKind::RemoveFile, 4});
    for (StepKind k : {StepKind::RemoveUninstaller, StepKind::RemoveFolders, StepKind::DeleteEntry})
      expected.push_back({k});
    EXPECT_EQ(qav::planUninstall(record(), {app, dll, lnk, dll, c.data}), expected);
  }
  // Nothing there: no unregistration of a missing component, no shortcut, no file.
  const std::vector<UninstallStep> none = {{StepKind::CloseRunning}, {StepKind::RemoveUninstaller},
                                           {StepKind::RemoveFolders}, {StepKind::DeleteEntry}};
  EXPECT_EQ(qav::planUninstall(record(), std::vector<DiskItem>(5)), none);
  EXPECT_EQ(qav::planUninstall(record(), {}), none);
}

// A tree: files first, then the recorded folders deepest first whatever their
// order in the record; a folder whose place holds no plain folder is left alone.
TEST(UninstallPlan, RecordedFoldersGoAfterTheFilesDeepestFirst) {
  qav::UninstallRecord r = record();
  r.items = {{ItemKind::Folder, u"bin"},          {ItemKind::Folder, u"bin\\x\\y"},
             {ItemKind::File, u"bin\\x\\y\\a", 1, 2}, {ItemKind::Folder, u"doc"},
             {ItemKind::Folder, u"bin\\x"},       {ItemKind::Folder, u"gone"},
             {ItemKind::Folder, u"linked"},       {ItemKind::Folder, u"filed"}};
  const DiskItem folder{true, true}, file{true, false, 0, 1, 2};
  const DiskItem junction{true, true, 0xA0000003}, nothing{};
  const std::vector<UninstallStep> expected = {
      {StepKind::CloseRunning},    {StepKind::RemoveFile, 2},   {StepKind::RemoveFolder, 1},
      {StepKind::RemoveFolder, 4}, {StepKind::RemoveFolder, 0}, {StepKind::RemoveFolder, 3},
      {StepKind::RemoveUninstaller}, {StepKind::RemoveFolders}, {StepKind::DeleteEntry}};
  EXPECT_EQ(qav::planUninstall(r, {folder, folder, file, folder, folder, nothing, junction, file}), expected);
}

// A link where a recorded folder was, or anywhere on an item's way from the
// install folder: nothing behind it is removed, unregistered or emptied.
TEST(UninstallPlan, NothingBehindALinkIsTouched) {
  qav::UninstallRecord r = record();
  r.items = {{ItemKind::Folder, u"Data"},          {ItemKind::Folder, u"data\\sub"},
             {ItemKind::File, u"data\\a.txt", 1, 2}, {ItemKind::File, u"DATA\\sub\\b.txt", 1, 2},
             {ItemKind::Component, u"data\\c.dll", 1, 2}, {ItemKind::File, u"database.txt", 1, 2},
             {ItemKind::File, u"top.txt", 1, 2}};
  const DiskItem folder{true, true}, file{true, false, 0, 1, 2};
  const DiskItem junction{true, true, 0xA0000003}, symlink{true, true, 0xA000000C};
  DiskItem behind = file;
  behind.behindLink = true;
  const std::vector<UninstallStep> all = {
      {StepKind::Unregister, 4},   {StepKind::RemoveFile, 2},   {StepKind::RemoveFile, 3},
      {StepKind::RemoveFile, 5},   {StepKind::RemoveFile, 6},   {StepKind::RemoveFolder, 1},
      {StepKind::RemoveFolder, 0}};
  struct Case {
    const char* what;
    std::vector<DiskItem> disk;
    std::vector<UninstallStep> steps;  // between CloseRunning and the last three
  };
  const Case cases[] = {
      {"plain folders", {folder, folder, file, file, file, file, file}, all},
      {"data a junction", {junction, folder, file, file, file, file, file},
       {{StepKind::RemoveFile, 5}, {StepKind::RemoveFile, 6}}},
      {"data\\sub a symbolic link", {folder, symlink, file, file, file, file, file},
       {{StepKind::Unregister, 4}, {StepKind::RemoveFile, 2}, {StepKind::RemoveFile, 5},
        {StepKind::RemoveFile, 6}, {StepKind::RemoveFolder, 0}}},
      // A folder the record does not list (made before the install) as a link.
      {"behind an unrecorded link", {folder, folder, file, file, behind, file, behind},
       {{StepKind::RemoveFile, 2}, {StepKind::RemoveFile, 3}, {StepKind::RemoveFile, 5},
        {StepKind::RemoveFolder, 1}, {StepKind::RemoveFolder, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UninstallStep> expected{{StepKind::CloseRunning}};
    expected.insert(expected.end(), c.steps.begin(), c.steps.end());
    for (StepKind k : {StepKind::RemoveUninstaller, StepKind::RemoveFolders, StepKind::DeleteEntry})
      expected.push_back({k});
    EXPECT_EQ(qav::planUninstall(r, c.disk), expected);
  }
}

// A shortcut goes only while it starts something in this install folder; a
// component is unregistered only while its file is as installed.
TEST(UninstallPlan, OnlyOurShortcutsAndUnchangedComponents) {
  const DiskItem app{true, false, 0, 100, 5}, dll{true, false, 0, 200, 6}, data{true, false, 0, 300, 7};
  const struct {
    const char16_t* target;
    bool removed;
  } shortcuts[] = {
      {u"C:\\Program Files\\Kit\\app.exe", true},
      {u"c:\\PROGRAM FILES\\kit\\bin\\app.exe", true},
      {u"C:\\Program Files\\Kit2\\app.exe", false},  // another install of the package
      {u"C:\\Program Files\\Kit", false},
      {u"C:\\Program Files\\Kit\\", false},
      {u"", false},  // unreadable
  };
  for (const auto& c : shortcuts) {
    const DiskItem lnk{true, false, 0, 1, 1, false, c.target};
    const auto steps = qav::planUninstall(record(), {app, dll, lnk, dll, data});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), UninstallStep{StepKind::RemoveShortcut, 2}), c.removed)
        << std::string(c.target, c.target + std::char_traits<char16_t>::length(c.target));
  }
  for (const DiskItem& d : {DiskItem{true, false, 0, 201, 6}, DiskItem{true, false, 0, 200, 7}}) {
    const auto steps = qav::planUninstall(record(), {app, d, {}, d, data});
    EXPECT_EQ(std::count(steps.begin(), steps.end(), UninstallStep{StepKind::Unregister, 3}), 0);
  }
}

TEST(UninstallPlan, ClosingMessageTellsInUseFromChanged) {
  const qav::UninstallRecord r = record();
  const std::u16string changedPart =
      u"\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「C:\\Program Files\\Kit\\」：\r\ndata.txt\r\nmine.txt";
  EXPECT_EQ(qav::closingMessage(r, {}, {}), u"〔套件〕已經移除。");
  EXPECT_EQ(qav::closingMessage(r, {u"data.txt", u"mine.txt"}, {}), u"〔套件〕已經移除。" + changedPart);
  // A file in use is named as in use, never as changed; the uninstaller that
  // stays with it is not the user's file either.
  EXPECT_EQ(qav::closingMessage(r, {u"APP.exe", u"data.txt", u"mine.txt", u"解除安裝.exe"}, {u"app.exe"}),
            u"〔套件〕沒有完全移除。\r\n\r\n下列檔案正在使用中，無法刪除，仍在「C:\\Program Files\\Kit\\」："
            u"\r\napp.exe" + changedPart +
                u"\r\n\r\n解除安裝程式仍然保留，請關閉使用這些檔案的程式後再執行一次。");
  // Files left deeper in the tree are named by their relative paths.
  EXPECT_EQ(qav::closingMessage(r, {u"bin\\x\\mine.txt", u"BIN\\app.exe"}, {u"bin\\app.exe"}),
            u"〔套件〕沒有完全移除。\r\n\r\n下列檔案正在使用中，無法刪除，仍在「C:\\Program Files\\Kit\\」："
            u"\r\nbin\\app.exe\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「C:\\Program Files\\Kit\\」："
            u"\r\nbin\\x\\mine.txt\r\n\r\n解除安裝程式仍然保留，請關閉使用這些檔案的程式後再執行一次。");
}

// A file left in use keeps the uninstaller, the install's folders and the
// entry, so that a later run can finish.
TEST(UninstallPlan, WhatRunsOnceAFileStayedInUse) {
  const struct {
    StepKind kind;
    bool runs;
  } cases[] = {
      {StepKind::CloseRunning, true},   {StepKind::Unregister, true},         {StepKind::RemoveShortcut, true},
      {StepKind::RemoveFile, true},     {StepKind::RemoveFolder, true},       {StepKind::RemoveUninstaller, false},
      {StepKind::RemoveFolders, false}, {StepKind::DeleteEntry, false},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(qav::stepRuns(c.kind, false)) << static_cast<int>(c.kind);
    EXPECT_EQ(qav::stepRuns(c.kind, true), c.runs) << static_cast<int>(c.kind);
  }
}

TEST(UninstallPlan, QuestionNamesTheRunningProgramsOfTheFolder) {
  EXPECT_EQ(qav::uninstallQuestion(record(), {}),
            u"確定要移除〔套件〕嗎？\r\n它安裝的檔案、捷徑和元件註冊都會移除。");
  EXPECT_EQ(qav::uninstallQuestion(record(), {u"app.exe", u"tool.exe"}),
            u"確定要移除〔套件〕嗎？\r\n它安裝的檔案、捷徑和元件註冊都會移除。\r\n\r\n"
            u"下列程式正在執行，移除之前會先關閉它們：\r\napp.exe\r\ntool.exe");
}

// The entry's values as written: name -> text, or the number as "#n".
struct Collect final : qav::EntryWriter {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  void value(const char16_t* name, const std::u16string* text, uint32_t number) override {
    std::u16string v = u"#";
    for (char c : std::to_string(number)) v += static_cast<char16_t>(c);
    values.push_back({name, text ? *text : v});
  }
};

TEST(UninstallPlan, EntryValuesComeFromTheRecord) {
  const qav::UninstallRecord r = record();
  Collect all;
  qav::uninstallEntryValues(r, {u"C:\\Program Files\\Kit\\app.exe", u"1.2.3.4", u"白岩", 2049}, all);
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"DisplayName", u"套件"},
      {u"DisplayIcon", u"C:\\Program Files\\Kit\\app.exe"},
      {u"DisplayVersion", u"1.2.3.4"},
      {u"Publisher", u"白岩"},
      {u"InstallLocation", u"C:\\Program Files\\Kit\\"},
      {u"UninstallString", u"\"C:\\Program Files\\Kit\\解除安裝.exe\""},
      {u"QuietUninstallString", u"\"C:\\Program Files\\Kit\\解除安裝.exe\" /quiet"},
      {u"EstimatedSize", u"#3"},
      {u"NoModify", u"#1"},
      {u"NoRepair", u"#1"},
  };
  EXPECT_EQ(all.values, expected);
  // No version resource: neither value is written.
  Collect bare;
  qav::uninstallEntryValues(r, {u"x.ico", u"", u"", 0}, bare);
  EXPECT_EQ(bare.values.size(), expected.size() - 2);
  for (const auto& [name, text] : bare.values) EXPECT_TRUE(name != u"DisplayVersion" && name != u"Publisher");
  // The key is the one the record's folder names, in any letter case.
  EXPECT_EQ(qav::uninstallEntryKey(u"c:\\program files\\kit\\"), qav::uninstallEntryKey(r.installFolder));
  EXPECT_EQ(qav::uninstallEntryKey(r.installFolder).rfind(
                u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_", 0),
            0u);
}

}  // namespace
