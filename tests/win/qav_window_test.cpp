// The main window's file list and pack, driven in-process through the same
// code as qav.exe (the library qavapp with qav's resources). Message boxes are
// answered from a second thread, as a user would answer them.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "archive.h"
#include "frmQAVMain.h"
#include "mdlMain.h"
#include "resource.h"
#include "settings_win.h"
#include "windriver.h"

namespace wd = windriver;
using qav::app::MainWindow;

namespace {

std::u16string U(const std::wstring& s) { return reinterpret_cast<const char16_t*>(s.c_str()); }
std::wstring W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::string readFile(const std::u16string& path) {
  std::ifstream in(W(path).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(W(path).c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}
// Files in `folder` whose name ends with ".tmp": what a failed pack must not leave.
int temporaryFiles(const std::u16string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((W(folder) + L"*.tmp").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n; while (FindNextFileW(h, &found));
  FindClose(h);
  return n;
}
std::u16string absolute(const std::wstring& relative) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
  return U(full);
}

std::string stubImage() {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_STUB_IMAGE), L"QAV");
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, res))),
                     SizeofResource(nullptr, res));
}

// Answers the next "錯誤報告" box of this process with OK and hands back its text.
std::future<std::wstring> answerErrorBox() {
  return std::async(std::launch::async, [] {
    auto box = wd::waitForMessageBox(GetCurrentProcessId(), L"錯誤報告", wd::Millis(10000));
    if (!box) return std::wstring(L"(no message box)");
    wd::answerMessageBox(box->hwnd, IDOK);
    return box->text;
  });
}

// One main window for the whole run, as qav.exe has. Never deleted: the
// process ends with it, as the program does.
MainWindow& mainWindow() {
  static MainWindow* window = new MainWindow;
  return *window;
}

class QavWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MainWindow& main = mainWindow();
    if (!main.hwnd()) {
      ASSERT_TRUE(main.create(GetModuleHandleW(nullptr)));
      ShowWindow(main.hwnd(), SW_SHOW);
    }
  }
  // As qav.exe does before it ends: a test shorter than the Explorer ties would
  // otherwise end the process under the thread still inside the shell link.
  static void TearDownTestSuite() { mainWindow().waitForShellTies(); }

  void SetUp() override {
    folder_ = absolute(L"qav_window_files") + u"\\";
    CreateDirectoryW(W(folder_).c_str(), nullptr);
    writeFile(folder_ + u"a.txt", "abc");
    writeFile(folder_ + u"b.bin", std::string(524289, 'b'));  // two chunks
    writeFile(folder_ + u"empty.dat", "");
  }

  int listThree() {
    std::u16string selection = folder_;
    for (const char16_t* name : {u"a.txt", u"b.bin", u"empty.dat"}) {
      selection += u'\0';
      selection += name;
    }
    return mainWindow().設定檔案資料(selection);
  }

  std::u16string folder_;
};

std::u16string labelText(int id) {
  wchar_t buf[1024] = {};
  GetDlgItemTextW(mainWindow().hwnd(), id, buf, 1024);
  return U(buf);
}
int barPos(int id) {
  return static_cast<int>(
      SendMessageW(GetDlgItem(mainWindow().hwnd(), id), PBM_GETPOS, 0, 0));
}

TEST_F(QavWindow, PackWritesWhatTheCoreWriterGivesBehindTheStubForExe) {
  MainWindow& main = mainWindow();
  ASSERT_EQ(listThree(), 3);
  EXPECT_EQ(main.fileList().defaultBaseName, u"a");
  EXPECT_EQ(qav::win::GetProgramSetting(u"Dialog", u"打包資料夾", u""), folder_);

  const std::string data = "abc" + std::string(524289, 'b');
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, main.fileList().header).ok());
  const std::string stub = stubImage();
  ASSERT_EQ(stub.size(), qav::kStubSize);

  struct Case {
    std::u16string name;
    std::string expected;
  };
  const Case cases[] = {
      {u"out_qav.qav", record.str() + data},
      {u"out_self.EXE", stub.substr(0, qav::kArchiveOffset) + record.str() + data},
  };
  for (const Case& c : cases) {
    writeFile(folder_ + c.name, "an older and longer output that must be replaced entirely");
    ASSERT_TRUE(main.存成集裝檔(folder_ + c.name, 512));
    EXPECT_TRUE(readFile(folder_ + c.name) == c.expected) << "bytes of " << wd::narrow(W(c.name));
    EXPECT_EQ(labelText(IDC_LABEL2), u"正在處理第 3 個檔案..");
    EXPECT_EQ(labelText(IDC_LABEL1), u"作業完成！共加入了 3 個檔案。");
    EXPECT_EQ(labelText(IDC_OUTPUT), folder_ + c.name);
    EXPECT_EQ(barPos(IDC_PICTURE1), 100);
    EXPECT_EQ(barPos(IDC_PICTURE2), 100);
  }
  EXPECT_EQ(temporaryFiles(folder_), 0);
}

TEST_F(QavWindow, FailedPackNamesTheFileAndKeepsThePreviousOutput) {
  MainWindow& main = mainWindow();
  struct Case {
    const char* what;
    std::u16string output;        // relative to the folder
    void (*afterListing)(const std::u16string& folder);
    std::wstring named;           // the message names this file
  };
  const Case cases[] = {
      {"output is a source", u"a.txt", nullptr, L"a.txt"},
      {"a source vanished", u"out_qav.qav",
       [](const std::u16string& f) { DeleteFileW(W(f + u"b.bin").c_str()); }, L"b.bin"},
      {"a source grew", u"out_qav.qav",
       [](const std::u16string& f) { writeFile(f + u"a.txt", "abcd"); }, L"a.txt"},
      {"the target folder cannot be written", u"missing folder\\out_qav.qav", nullptr,
       L"out_qav.qav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    writeFile(folder_ + u"out_qav.qav", "previous archive");
    ASSERT_EQ(listThree(), 3);
    if (c.afterListing) c.afterListing(folder_);
    const std::string aBefore = readFile(folder_ + u"a.txt");

    auto message = answerErrorBox();
    EXPECT_FALSE(main.存成集裝檔(folder_ + c.output, 512));
    const std::wstring text = message.get();
    EXPECT_NE(text.find(c.named), std::wstring::npos) << wd::narrow(text);
    EXPECT_EQ(readFile(folder_ + u"out_qav.qav"), "previous archive");
    EXPECT_EQ(readFile(folder_ + u"a.txt"), aBefore);
    EXPECT_EQ(temporaryFiles(folder_), 0);
  }
}

TEST_F(QavWindow, PackAfterAFailedRestoreWritesAnArchiveQavReads) {
  MainWindow& main = mainWindow();
  // A failed restore must leave nothing behind that the next pack writes.
  writeFile(folder_ + u"broken.qav", std::string("\x03\x00QAX", 5));
  auto refused = answerErrorBox();
  main.還原檔案(folder_ + u"broken.qav", 512);
  EXPECT_EQ(refused.get(), L"這個檔案不是正確的 QAV 格式！");

  ASSERT_EQ(listThree(), 3);
  // Any error box of the pack is answered, so that a fault fails the test
  // instead of hanging it.
  std::atomic<bool> done{false};
  auto unexpected = std::async(std::launch::async, [&done] {
    while (!done) {
      if (auto box = wd::waitForMessageBox(GetCurrentProcessId(), L"錯誤報告", wd::Millis(200))) {
        wd::answerMessageBox(box->hwnd, IDOK);
        return box->text;
      }
    }
    return std::wstring();
  });
  const bool packed = main.存成集裝檔(folder_ + u"after_qav.qav", 512);
  done = true;
  EXPECT_EQ(unexpected.get(), L"");
  ASSERT_TRUE(packed);
  const std::string bytes = readFile(folder_ + u"after_qav.qav");
  qav::MemoryInStream in(bytes);
  qav::ArchiveHeader back;
  ASSERT_TRUE(qav::readHeader(in, back).ok());
  EXPECT_EQ(back.magic, u"QAV");
  const qav::app::ProgramValues& p = qav::app::program();
  EXPECT_EQ(back.versionMajor, p.major);
  EXPECT_EQ(back.versionMinor, p.minor);
  EXPECT_EQ(back.versionRevision, p.revision);
}

// The status lines, the bars and the output place tell of the last run only:
// a refused restore does not leave the previous run's "作業完成！" standing,
// and a run that did not end says so.
TEST_F(QavWindow, StatusShowsOnlyTheLastRun) {
  MainWindow& main = mainWindow();
  qav::ArchiveHeader header;
  header.magic = u"QAV";
  ASSERT_TRUE(qav::appendEntry(header.entries, u"one.txt", 3, 0, 0).ok());
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, header).ok());
  writeFile(folder_ + u"good.qav", record.str() + "one");
  writeFile(folder_ + u"broken.qav", std::string("\x03\x00QAX", 5));
  const struct {
    const char* what;
    std::function<void()> run;
    bool refused;                        // an error box is answered
    std::u16string label1, label2, output;
    int bars;
  } steps[] = {
      {"a restore", [&] { main.還原檔案(folder_ + u"good.qav", 512); }, false,
       u"作業完成！共還原了 1 個檔案。", u"正在處理第 1 個檔案..", folder_ + u"good\\", 100},
      {"a refused restore", [&] { main.還原檔案(folder_ + u"broken.qav", 512); }, true,
       u"作業未完成。", u"作業進度：", u"", 0},
      {"a pack", [&] { main.存成集裝檔(folder_ + u"out_qav.qav", 512); }, false,
       u"作業完成！共加入了 3 個檔案。", u"正在處理第 3 個檔案..", folder_ + u"out_qav.qav", 100},
      {"a failed pack", [&] { main.存成集裝檔(folder_ + u"a.txt", 512); }, true, u"作業未完成。",
       u"作業進度：", u"", 0},
  };
  ASSERT_EQ(listThree(), 3);
  main.從子文件啟動 = true;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    std::future<std::wstring> box;
    if (step.refused) box = answerErrorBox();
    step.run();
    if (step.refused) EXPECT_NE(box.get(), L"(no message box)");
    EXPECT_EQ(labelText(IDC_LABEL1), step.label1);
    EXPECT_EQ(labelText(IDC_LABEL2), step.label2);
    EXPECT_EQ(labelText(IDC_OUTPUT), step.output);
    EXPECT_EQ(barPos(IDC_PICTURE1), step.bars);
    EXPECT_EQ(barPos(IDC_PICTURE2), step.bars);
  }
  main.從子文件啟動 = false;
}

TEST_F(QavWindow, FileListTakesEachFilesTimesEvenWhenItIsHeldOpen) {
  // Distinct times to the 100 ns unit; one file held open by "another
  // program" that shares nothing, another read-only.
  const struct {
    const char16_t* name;
    uint64_t access, write;
  } files[] = {{u"a.txt", 126000000001234567, 131000000007654321},
               {u"b.bin", 125000000000000000, 126000000000000000},
               {u"empty.dat", 120000000000000000, 121000000000000000}};
  for (const auto& f : files) {
    HANDLE h = CreateFileW(W(folder_ + f.name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME a{static_cast<DWORD>(f.access), static_cast<DWORD>(f.access >> 32)};
    const FILETIME w{static_cast<DWORD>(f.write), static_cast<DWORD>(f.write >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, &a, &w));
    CloseHandle(h);
  }
  ASSERT_TRUE(SetFileAttributesW(W(folder_ + u"empty.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE held = CreateFileW(W(folder_ + u"b.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(listThree(), 3);
  CloseHandle(held);
  SetFileAttributesW(W(folder_ + u"empty.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
  const auto& entries = mainWindow().fileList().header.entries;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(wd::narrow(W(files[i].name)));
    EXPECT_EQ(entries[i].accessTime, files[i].access);
    EXPECT_EQ(entries[i].writeTime, files[i].write);
    EXPECT_EQ(entries[i].spareTime, 0u);
  }
}

TEST_F(QavWindow, FileListShapesAndRefusals) {
  MainWindow& main = mainWindow();
  writeFile(folder_ + u"a.b.txt", "x");
  // One full path: one entry, the name without its last extension proposed.
  ASSERT_EQ(main.設定檔案資料(folder_ + u"a.b.txt"), 1);
  EXPECT_EQ(main.fileList().defaultBaseName, u"a.b");
  ASSERT_EQ(main.fileList().header.entries.size(), 1u);
  EXPECT_EQ(main.fileList().header.entries[0].name, u"a.b.txt");
  EXPECT_EQ(main.fileList().sourceFolder, folder_);

  // A second, longer then shorter selection leaves exactly the new entries.
  ASSERT_EQ(listThree(), 3);
  ASSERT_EQ(main.設定檔案資料(folder_ + u"a.txt"), 1);
  EXPECT_EQ(main.fileList().header.entries.size(), 1u);

  // A file that is not there is reported by name, not listed with a made-up size.
  std::u16string selection = folder_ + u'\0' + u"a.txt" + u'\0' + u"gone.txt";
  auto message = answerErrorBox();
  EXPECT_EQ(main.設定檔案資料(selection), 0);
  EXPECT_NE(message.get().find(L"gone.txt"), std::wstring::npos);
}

// Paths dropped on the window, as the Explorer hands them over.
void drop(const std::vector<std::u16string>& paths) {
  std::u16string list;
  for (const std::u16string& p : paths) list += p + u'\0';
  list += u'\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(char16_t));
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  memcpy(files + 1, list.data(), list.size() * sizeof(char16_t));
  GlobalUnlock(memory);
  SendMessageW(mainWindow().hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// The settings dialog this process opens next: its file list, then cancelled.
std::future<std::vector<std::wstring>> cancelSettings() {
  return std::async(std::launch::async, [] {
    std::vector<std::wstring> shown;
    HWND dialog = wd::waitForWindow(
        {L"檔名及解包參數設定", wd::Match::Exact, L"#32770", GetCurrentProcessId()});
    if (!dialog) {
      // An error box instead: answered, so that the test fails rather than hangs.
      if (auto box = wd::findMessageBox(GetCurrentProcessId(), L"錯誤報告"))
        wd::answerMessageBox(box->hwnd, IDOK);
      return shown;
    }
    HWND list = GetDlgItem(dialog, 3014);  // IDC_LIST_FILES
    const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      std::wstring item(SendMessageW(list, LB_GETTEXTLEN, i, 0) + 1, L'\0');
      item.resize(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data())));
      shown.push_back(item);
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return shown;
  });
}

// A dropped folder brings its whole tree, empty folders too: alone, what it
// holds, proposed beside it under its name; with a file beside it, the folder
// itself. The settings dialog lists the files by relative path.
TEST_F(QavWindow, DroppedFolderIsListedWithItsTree) {
  MainWindow& main = mainWindow();
  const std::u16string top = folder_ + u"drop\\";
  const std::u16string app = top + u"App 1.0\\";
  for (const char16_t* f :
       {u"", u"App 1.0", u"App 1.0\\sub", u"App 1.0\\empty", u"App 1.0\\sub\\deeper"})
    CreateDirectoryW(W(top + f).c_str(), nullptr);
  writeFile(app + u"sub\\deeper\\x.txt", "x");
  writeFile(app + u"Run.exe", "MZ");
  writeFile(top + u"note.txt", "n");

  struct Row {
    std::u16string name;
    bool folder;
    bool operator==(const Row&) const = default;
  };
  auto rows = [&] {
    std::vector<Row> r;
    for (const qav::ArchiveEntry& e : main.fileList().header.entries) r.push_back({e.name, e.folder});
    return r;
  };

  auto shown = cancelSettings();
  drop({top + u"App 1.0"});
  EXPECT_EQ(shown.get(), (std::vector<std::wstring>{L"Run.exe", L"sub\\deeper\\x.txt"}));
  EXPECT_EQ(rows(), (std::vector<Row>{{u"empty", true}, {u"Run.exe", false}, {u"sub", true},
                                      {u"sub\\deeper", true}, {u"sub\\deeper\\x.txt", false}}));
  EXPECT_EQ(main.fileList().sourceFolder, app);
  EXPECT_EQ(main.fileList().outputFolder, top);
  EXPECT_EQ(main.fileList().defaultBaseName, u"App 1.0");

  shown = cancelSettings();
  drop({top + u"note.txt", top + u"App 1.0"});
  EXPECT_EQ(shown.get().size(), 3u);
  const std::vector<Row> both = rows();
  ASSERT_EQ(both.size(), 7u);
  EXPECT_EQ(both.front(), (Row{u"note.txt", false}));
  EXPECT_EQ(both[1], (Row{u"App 1.0", true}));
  EXPECT_EQ(both.back(), (Row{u"App 1.0\\sub\\deeper\\x.txt", false}));
  EXPECT_EQ(main.fileList().sourceFolder, top);
  EXPECT_EQ(main.fileList().defaultBaseName, u"note");
}

// A tree restored beside its archive: a file standing where the tree puts a
// folder stops it before anything is written, and the message names it; with
// that out of the way the tree comes back, a file already there moved aside.
TEST_F(QavWindow, TreeRestoreNamesWhatBlocksItAndMovesFilesAside) {
  MainWindow& main = mainWindow();
  qav::ArchiveHeader header;
  header.magic = u"QAV";
  ASSERT_TRUE(qav::appendFolder(header.entries, u"bin").ok());
  ASSERT_TRUE(qav::appendEntry(header.entries, u"bin\\a.txt", 3, 0, 0).ok());
  ASSERT_TRUE(qav::appendFolder(header.entries, u"data").ok());
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, header).ok());
  const std::u16string top = folder_ + u"tree\\";
  const std::u16string target = top + u"app\\";
  // Whatever an earlier run left goes first.
  const std::wstring gone = W(top.substr(0, top.size() - 1)) + L'\0';
  SHFILEOPSTRUCTW remove = {nullptr, FO_DELETE, gone.c_str(), nullptr,
                            FOF_NO_UI, FALSE, nullptr, nullptr};
  SHFileOperationW(&remove);
  CreateDirectoryW(W(top).c_str(), nullptr);
  CreateDirectoryW(W(target).c_str(), nullptr);
  writeFile(top + u"app.qav", record.str() + "new");
  writeFile(target + u"bin", "a file where a folder goes");

  main.從子文件啟動 = true;
  auto message = answerErrorBox();
  main.還原檔案(top + u"app.qav", 512);
  const std::wstring text = message.get();
  EXPECT_NE(text.find(L"「" + W(target) + L"bin」"), std::wstring::npos) << wd::narrow(text);
  EXPECT_EQ(GetFileAttributesW(W(target + u"data").c_str()), INVALID_FILE_ATTRIBUTES)
      << "a folder was made before the refusal";

  DeleteFileW(W(target + u"bin").c_str());
  CreateDirectoryW(W(target + u"bin").c_str(), nullptr);
  writeFile(target + u"bin\\a.txt", "old");
  main.還原檔案(top + u"app.qav", 512);
  main.從子文件啟動 = false;
  EXPECT_EQ(readFile(target + u"bin\\a.txt"), "new");
  EXPECT_EQ(readFile(target + u"bin\\a(old-1).txt"), "old");
  EXPECT_NE(GetFileAttributesW(W(target + u"data").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(labelText(IDC_LABEL1), u"作業完成！共還原了 1 個檔案。");
  EXPECT_EQ(labelText(IDC_OUTPUT), target);
}

}  // namespace
