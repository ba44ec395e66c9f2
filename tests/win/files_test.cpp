// Folder creation and icon files written from resources, in
// scratch folders under the test's working folder.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "archive.h"
#include "engine.h"
#include "file_system_win.h"
#include "folders_win.h"
#include "helpers_util.h"
#include "icons_win.h"
#include "program_info_win.h"
#include "text_win.h"
#include "version.h"

namespace {

using namespace helpers_test;
using namespace qav::win;

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = currentFolder();
    root_ = start_ + u"\\" + ascii(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            u"_scratch";
    removeTree(root_);
    ASSERT_TRUE(CreateDirectoryW(W(root_), nullptr));
  }
  void TearDown() override {
    SetCurrentDirectoryW(W(start_));
    removeTree(root_);
  }
  std::u16string start_, root_;
};

// Wine cannot show the fault: it makes CREATE_NEW an O_EXCL open, which never
// follows a link, while Windows follows a dangling symbolic link and creates
// its target unless the reparse flag is given. So the flags are checked, and
// that the exclusive create still creates a free name and refuses a taken one.
using ExclusiveCreate = Scratch;

TEST_F(ExclusiveCreate, NeverFollowsALink) {
  const qav::Win32CreateFlags exclusive = qav::win32CreateFlags(qav::CreateMode::Exclusive);
  EXPECT_EQ(exclusive.disposition, static_cast<DWORD>(CREATE_NEW));
  EXPECT_TRUE(exclusive.flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT);

  qav::FileSystem& fs = qav::platformFileSystem();
  const std::u16string path = root_ + u"\\新.txt";
  qav::FileHandle h = nullptr;
  ASSERT_EQ(fs.create(path, qav::CreateMode::Exclusive, h), qav::FsResult::Ok);
  EXPECT_EQ(fs.write(h, "abc", 3), qav::FsResult::Ok);
  EXPECT_EQ(fs.close(h), qav::FsResult::Ok);
  EXPECT_EQ(fs.create(path, qav::CreateMode::Exclusive, h), qav::FsResult::Exists);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(readAll(path), "abc");
}

// Runs a shell line on the Linux side in `folder` and waits until `done`
// exists (wine starts a Unix program detached). False when it cannot.
bool onLinux(const std::u16string& folder, const std::string& line, const std::u16string& done) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix = toUnix ? toUnix(W(folder)) : nullptr;
  if (!unix) return false;
  const std::string all = std::string("cd '") + unix + "' && " + line;
  HeapFree(GetProcessHeap(), 0, unix);
  std::wstring cmd = L"/bin/sh -c \"" + std::wstring(all.begin(), all.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 500 && !exists(done); ++i) Sleep(10);
  Sleep(50);
  return exists(done);
}

// A folder of the target swapped, on the Linux side, for a Unix symbolic link
// to a folder outside while the restore runs. Wine shows such a link as a
// plain folder: the handle-relative creates keep the files written after the
// swap in the folder that was moved, the folder's identity or final path tells
// the swap, and the restore stops naming it; nothing reaches the outside.
// Windows' own links (reparse points) and the folders held against renaming
// cannot be made or shown here.
using SwappedFolder = Scratch;

TEST_F(SwappedFolder, TheRestoreWritesNothingThroughTheLink) {
  qav::ArchiveHeader h;
  h.magic = u"QAV";
  ASSERT_TRUE(qav::appendFolder(h.entries, u"d").ok());
  std::string data;
  for (int i = 0; i < 6; ++i) {
    const std::u16string name = u"d\\f" + qav::decimal(i) + u".txt";
    ASSERT_TRUE(qav::appendEntry(h.entries, name, 1, 0, 0).ok());
    data += static_cast<char>('0' + i);
  }
  ASSERT_TRUE(qav::appendEntry(h.entries, u"top.txt", 1, 0, 0).ok());
  data += "t";
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, h).ok());
  ASSERT_TRUE(writeAll(root_ + u"\\x.qav", record.str() + data));

  struct Swapper : qav::Progress {
    std::u16string root;
    qav::ProgressEvent::Kind when;
    std::u16string at;
    bool swapped = false;
    void event(const qav::ProgressEvent& e) override {
      if (swapped || e.kind != when || (e.name && *e.name != at)) return;
      swapped = onLinux(root, "mv out/d out/d.moved && ln -s \"$PWD/outside\" out/d",
                        root + u"\\out\\d.moved");
    }
  };
  const struct {
    qav::ProgressEvent::Kind when;
    const char16_t* at;
  } cases[] = {
      {qav::ProgressEvent::Kind::FileStart, u"d\\f2.txt"},  // in the folder
      {qav::ProgressEvent::Kind::Begin, u""},                // before it is entered
  };
  for (const auto& c : cases) {
    for (const qav::RestoreMode mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
      SCOPED_TRACE(narrow(c.at));
      ASSERT_TRUE(CreateDirectoryW(W(root_ + u"\\out"), nullptr));
      ASSERT_TRUE(CreateDirectoryW(W(root_ + u"\\out\\d"), nullptr));
      ASSERT_TRUE(CreateDirectoryW(W(root_ + u"\\outside"), nullptr));
      qav::Engine engine;
      qav::ArchiveHeader read;
      ASSERT_TRUE(engine.openArchive(qav::platformFileSystem(), root_ + u"\\x.qav", 0, read).ok());
      Swapper swapper;
      swapper.root = root_;
      swapper.when = c.when;
      swapper.at = c.at;
      const qav::EngineError e = engine.restore(read, root_ + u"\\out\\", mode, 4096, &swapper);
      ASSERT_TRUE(swapper.swapped) << "no Unix link could be made here";
      EXPECT_EQ(e.code, qav::EngineErrorCode::TargetChanged);
      EXPECT_EQ(narrow(e.subject), narrow(root_ + u"\\out\\d"));
      WIN32_FIND_DATAW found;
      HANDLE find = FindFirstFileW(W(root_ + u"\\outside\\*.txt"), &found);
      EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "written outside";
      if (find != INVALID_HANDLE_VALUE) FindClose(find);
      // The link goes on the Linux side: wine would remove what it points to.
      ASSERT_TRUE(onLinux(root_, "rm out/d && rm -r out outside && touch gone", root_ + u"\\gone"));
      DeleteFileW(W(root_ + u"\\gone"));
    }
  }
}

using NewFolder = Scratch;

TEST_F(NewFolder, CreatesMissingLevelsOnlyAndKeepsTheCurrentFolder) {
  ASSERT_TRUE(CreateDirectoryW(W(root_ + u"\\有"), nullptr));
  ASSERT_TRUE(CreateDirectoryW(W(root_ + u"\\有\\層"), nullptr));
  const std::u16string upperRoot = [&] {
    std::u16string s = root_;
    for (auto& c : s)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
  }();
  const struct {
    std::u16string path;
    bool result;
    std::u16string mustExist, mustNotExist;
  } cases[] = {
      {root_ + u"\\新\\b\\c\\", true, root_ + u"\\新\\b\\c", u""},
      {root_ + u"\\有\\層\\", true, root_ + u"\\有\\層", u""},             // exists: nothing made
      {upperRoot + u"\\有\\層\\", true, root_ + u"\\有\\層", u""},         // other letter case
      {root_ + u"\\有\\層\\加\\", true, root_ + u"\\有\\層\\加", u""},     // one level below
      {root_ + u"\\d\\in.txt", true, root_ + u"\\d", root_ + u"\\d\\in.txt"},
      {root_ + u"\\\\e\\\\\\f\\", true, root_ + u"\\e\\f", u""},          // doubled "\" read as one
      {start_.substr(0, 2) + u"\\file.txt", true, u"", u""},             // the drive's root
      {u"Q:\\x\\", false, u"", u""},                                      // no such drive
      {u"relative\\x\\", false, u"", currentFolder() + u"\\relative"},
      {u"\\\\server\\share\\x\\", false, u"", u""},
  };
  ASSERT_EQ(GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "Q: exists here";
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    const std::u16string existing = listing(root_ + u"\\有\\層");
    EXPECT_EQ(createFolder(c.path), c.result);
    EXPECT_EQ(currentFolder(), start_);
    if (!c.mustExist.empty()) {
      EXPECT_TRUE(isFolder(c.mustExist));
    }
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(exists(c.mustNotExist));
    }
    if (c.path == root_ + u"\\有\\層\\") {
      EXPECT_EQ(listing(root_ + u"\\有\\層"), existing);
    }
  }
}

TEST_F(NewFolder, InstallerFormLeavesTheCurrentFolderAtTheCreatedFolder) {
  const struct {
    std::u16string path, folder;
    bool result;
  } cases[] = {
      {root_ + u"\\安裝\\程式\\", root_ + u"\\安裝\\程式", true},
      {root_ + u"\\安裝\\", root_ + u"\\安裝", true},  // exists now
      {root_ + u"\\x\\run.bat", root_ + u"\\x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.path));
    SetCurrentDirectoryW(W(start_));
    EXPECT_EQ(createFolderAndEnter(c.path), c.result);
    EXPECT_EQ(lowerCase(currentFolder()), lowerCase(c.folder));
  }
  SetCurrentDirectoryW(W(start_));
  EXPECT_FALSE(createFolderAndEnter(u"Q:\\x\\"));
  EXPECT_FALSE(exists(root_ + u"\\x\\run.bat"));
}

// ---- icon files ---------------------------------------------------------------

std::string generatedIcon(const char* linuxPath) {
  std::u16string path = u"Z:" + ascii(linuxPath);
  for (auto& c : path)
    if (c == u'/') c = u'\\';
  return readAll(path);
}

// Binary contents: compared without printing them.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.size() << " bytes differ from the expected "
                                       << expected.size() << " bytes";
}

class IconFiles : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    removeIcons();
  }
  void TearDown() override {
    removeIcons();
    Scratch::TearDown();
  }
  static void removeIcons() {
    for (const char16_t* name : {u"MAIN_ICON.ico", u"cmd.ico", u"NOPE.ico"})
      removeTree(moduleFolder() + u"\\" + name);
  }
};

TEST_F(IconFiles, WrittenIntoTheProgramFolderReplacingAnOlderFile) {
  const std::u16string mainIcon = moduleFolder() + u"\\MAIN_ICON.ico";
  ASSERT_TRUE(writeAll(mainIcon, std::string(20000, 'x')));  // older and longer
  const std::string expectedMain = generatedIcon(QAV_ICON_MAIN);
  ASSERT_EQ(expectedMain.size(), 10134u);

  const struct {
    const char16_t* type;
    std::u16string path;
    std::string bytes;
  } cases[] = {
      {u"MAIN_ICON", mainIcon, expectedMain},
      {u"cmd", moduleFolder() + u"\\cmd.ico", generatedIcon(QAV_ICON_CMD)},  // any letter case
      {u"NOPE", u"", ""},                                                    // no such resource
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.type));
    EXPECT_EQ(解出圖示(c.type), c.path);
    if (!c.path.empty()) {
      EXPECT_TRUE(sameBytes(readAll(c.path), c.bytes));
    }
  }
  EXPECT_FALSE(exists(moduleFolder() + u"\\NOPE.ico"));
  EXPECT_EQ(readAll(mainIcon).size(), 10134u);
}

TEST_F(IconFiles, FallsBackToTheUsersFolderWhenTheProgramFolderIsShut) {
  // A folder in the way of the icon file stands for a program folder the user
  // may not write (a read-only file would not do: wine run as root writes it).
  const std::u16string blocked = moduleFolder() + u"\\MAIN_ICON.ico";
  ASSERT_TRUE(CreateDirectoryW(W(blocked), nullptr));
  wchar_t local[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), S_OK);
  const std::u16string expected = U(local) + u"\\QAV\\MAIN_ICON.ico";
  DeleteFileW(W(expected));

  EXPECT_EQ(解出圖示(u"MAIN_ICON"), expected);
  EXPECT_TRUE(sameBytes(readAll(expected), generatedIcon(QAV_ICON_MAIN)));
  EXPECT_TRUE(isFolder(blocked));
  DeleteFileW(W(expected));
}

TEST_F(IconFiles, InstallerFormWritesIntoTheCurrentFolder) {
  ASSERT_TRUE(SetCurrentDirectoryW(W(root_)));
  ASSERT_TRUE(writeAll(root_ + u"\\CMD.ico", std::string(5000, 'x')));
  EXPECT_TRUE(stub::解出圖示(u"CMD"));
  EXPECT_TRUE(sameBytes(readAll(root_ + u"\\CMD.ico"), generatedIcon(QAV_ICON_CMD)));
  EXPECT_FALSE(stub::解出圖示(u"NOPE"));
  EXPECT_FALSE(exists(root_ + u"\\NOPE.ico"));
}

}  // namespace
