#include "running_programs.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

// Only programs started from the install folder itself close, whatever their
// name: one of the same name elsewhere is someone else's work.
TEST(RunningPrograms, OnlyProgramsFromTheInstallFolderClose) {
  const std::u16string folder = u"C:\\Program Files\\Kit\\";
  const std::vector<std::u16string> recorded = {u"app.exe", u"bin\\tool.exe"};
  struct Case {
    std::u16string image;
    bool install, uninstall;  // closed by an install; by an uninstall of the record
  };
  const Case cases[] = {
      {u"C:\\Program Files\\Kit\\app.exe", true, true},
      {u"c:\\program files\\kit\\BIN\\Tool.exe", true, true},
      {u"C:\\Program Files\\Kit\\other.exe", true, false},  // not a file the record lists
      {u"C:\\Program Files\\Kit\\plugins\\app.exe", true, false},
      {u"C:\\Program Files\\Kit2\\app.exe", false, false},
      {u"C:\\Program Files\\Kit", false, false},
      {u"C:\\Windows\\System32\\app.exe", false, false},  // the main program's name elsewhere
      {u"D:\\Kit\\app.exe", false, false},
      // Folded as the file system folds names, beyond ASCII.
      {u"C:\\PROGRAM FILES\\KIT\\APP.EXE", true, true},
      {u"C:\\Program Files\\Kıt\\app.exe", true, true},  // NTFS takes a dotless i for I
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qav::toUtf8(c.image));
    EXPECT_EQ(qav::mustClose(c.image, folder), c.install);
    EXPECT_EQ(qav::mustClose(c.image, folder, &recorded), c.uninstall);
  }
  EXPECT_TRUE(qav::mustClose(u"C:\\Apps\\ÄRGER\\a.exe", u"C:\\Apps\\ärger\\"));
  EXPECT_FALSE(qav::mustClose(u"C:\\app.exe", u"C:\\")) << "a drive's root is no install folder";
}

// A program that does not close is never ended by force: an install asks the
// person there or fails unattended; an uninstall goes on and names the files
// still in use.
TEST(RunningPrograms, WhatFollowsTheWait) {
  using qav::AfterClosing;
  using qav::Closer;
  struct Case {
    size_t left;
    Closer closer;
    bool someone;
    AfterClosing then;
  };
  const Case cases[] = {
      {0, Closer::Installer, true, AfterClosing::Go},     {0, Closer::Installer, false, AfterClosing::Go},
      {1, Closer::Installer, true, AfterClosing::Ask},    {2, Closer::Installer, false, AfterClosing::Fail},
      {1, Closer::Uninstaller, true, AfterClosing::Go},   {1, Closer::Uninstaller, false, AfterClosing::Go},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qav::afterClosing(c.left, c.closer, c.someone), c.then)
        << c.left << " " << static_cast<int>(c.closer) << " " << c.someone;
  EXPECT_EQ(qav::stillRunningQuestion({u"C:\\Apps\\Kit\\app.exe"}),
            u"下列程式仍在執行，安裝會取代它們的檔案：\r\nC:\\Apps\\Kit\\app.exe\r\n\r\n"
            u"請儲存工作並關閉它們後按〔重試〕，或按〔取消〕停止安裝。");
}

}  // namespace
