// Programs already in users' hands against today's containers: qav.exe 4.4.13
// and its installer stub 4.4.0.5 (tests/old_programs), the last built before
// compressed and tree containers. Either must meet their own refusal and
// leave nothing behind; a flat stored one made today must still restore.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive.h"
#include "frmQAVAbout_ids.h"
#include "resource.h"

namespace wd = windriver;

namespace {

const std::wstring kOldQav = wd::windowsPath(QAV_OLD_QAV);
const std::wstring kOldStub = wd::windowsPath(QAV_OLD_STUB);
const std::wstring kQavpack = wd::windowsPath(QAVPACK_EXE);
const std::wstring kOldSetup = wd::windowsPath(QAV_OLD_SETUP);
const std::wstring kOldUninstaller = wd::windowsPath(QAV_OLD_UNINSTALLER);
const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);
constexpr wchar_t kWork[] = L"old_programs_e2e";  // the tests' folders, in the working folder

// What the old programs say, word for word.
constexpr wchar_t kQavRefusal[] = L"這個檔案不是正確的 QAV 格式！";  // title 錯誤報告
constexpr wchar_t kStubRefusal[] = L"檔案格式不正確！程式結束。";     // title 程式執行失敗
constexpr DWORD kStubRefusedCode = 2;

std::vector<e2e::Item> sampleItems() {
  return {
      {L"run.bat", "@echo off\r\n", {130000000000000000ull, 130000000010000000ull}},
      {L"說明 文件.txt", "讀我", {131000000000000000ull, 131000000020000000ull}},
      {L"big.bin", e2e::bytes(600000, 3), {133000000000000000ull, 133000000040000000ull}},
  };
}

// Today's qavpack packs the sample files of `folder`'s "src\" into `folder` + `name`;
// its exit code. With `tree`, one more file whose name code page 950 cannot
// hold makes it a tree container.
DWORD qavpack(const std::wstring& folder, const std::wstring& name, std::vector<std::wstring> args,
              bool tree = false) {
  const std::wstring src = folder + L"src\\";
  CreateDirectoryW(src.c_str(), nullptr);
  args.insert(args.begin(), {L"pack", L"-q", L"-o", folder + name});
  if (tree) {
    const std::wstring smiley = src + L"\xD83D\xDE00.txt";
    EXPECT_TRUE(e2e::writeFile(smiley, "tree"));
    args.push_back(smiley);
  }
  for (const e2e::Item& i : sampleItems()) {
    EXPECT_TRUE(e2e::writeFile(src + i.name, i.data));
    EXPECT_TRUE(e2e::setTimes(src + i.name, i.times));
    args.push_back(src + i.name);
  }
  wd::Process p = wd::Process::start(kQavpack, args);
  EXPECT_TRUE(p.started()) << wd::narrow(p.error());
  return p.waitExit().value_or(~0u);
}

void expectRestored(const std::wstring& folder) {
  for (const e2e::Item& i : sampleItems()) {
    SCOPED_TRACE(wd::narrow(folder + i.name));
    const auto t = e2e::fileTimes(folder + i.name);
    ASSERT_TRUE(t) << "missing";
    EXPECT_EQ(t->write, i.times.write);
    EXPECT_TRUE(e2e::readFile(folder + i.name) == i.data) << "content differs";
  }
}

// Waits for an old program's refusal under `title`, checks its text and
// answers OK; without a message, a screenshot named `shot` shows the screen.
testing::AssertionResult answersRefusal(DWORD pid, const wchar_t* title, const wchar_t* text,
                                        const wchar_t* shot) {
  auto box = wd::waitForMessageBox(pid, title);
  if (!box) {
    wd::saveScreenshot(kShots + L"\\" + shot);
    return testing::AssertionFailure() << "no message; windows:\n" << wd::describeWindows();
  }
  EXPECT_EQ(box->text, text);
  if (!wd::answerMessageBox(box->hwnd, IDOK)) return testing::AssertionFailure() << "not answered";
  return testing::AssertionSuccess();
}

// What a refusal may leave in a case's folder: the container and the sources.
void expectNothingWritten(const std::wstring& folder, const std::wstring& container) {
  std::vector<std::wstring> expected = {container, L"src"};
  std::vector<std::wstring> names = e2e::namesIn(folder);
  std::sort(expected.begin(), expected.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// The old qav.exe ties the ".qav" type and the SendTo entry to itself on every
// start: those ties go again, so no later test finds the old program there
// (today's qav.exe writes them anew when it starts).
class OlderPrograms : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qav");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"zo7_App_QAV");
    DeleteFileW((e2e::specialFolder(CSIDL_SENDTO) + L"\\QAV集裝檔.lnk").c_str());
  }
};

// qav.exe 4.4.13 started with one archive, as the Explorer opens one.
TEST_F(OlderPrograms, QavRefusesCompressedContainersAndRestoresStoredOnes) {
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> args;
    bool refused;
    bool tree = false;
  } cases[] = {
      {L"tools.qav", {L"--compress"}, true},
      {L"tools_self.exe", {}, true},  // the .exe kinds compress by default
      {L"tools_setup.exe", {L"--compress", L"--current-folder"}, true},
      {L"tools.qav", {}, true, true},  // stored, but a tree container
      {L"tools_setup.exe", {L"--store", L"--current-folder"}, true, true},
      {L"tools.qav", {}, false},  // a plain archive is stored by default
      {L"tools_setup.exe", {L"--store", L"--current-folder"}, false},
      {L"tools_self.exe", {L"--store", L"--stub", kOldStub}, false},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::wstring folder = e2e::freshFolder(kWork, L"qav" + std::to_wstring(++k));
    SCOPED_TRACE(wd::narrow(folder + c.name));
    ASSERT_EQ(qavpack(folder, c.name, c.args, c.tree), 0u);
    wd::Process qav = wd::Process::start(kOldQav, {folder + c.name});
    ASSERT_TRUE(qav.started()) << wd::narrow(qav.error());
    if (c.refused) {
      ASSERT_TRUE(
          answersRefusal(qav.pid(), L"錯誤報告", kQavRefusal, L"failed_old_qav_refusal.png"));
    }
    ASSERT_TRUE(qav.waitExit().has_value()) << "qav 4.4.13 did not end; windows:\n"
                                            << wd::describeWindows();
    const std::wstring base = std::wstring(c.name).substr(0, std::wstring(c.name).rfind(L'.'));
    if (c.refused)
      expectNothingWritten(folder, c.name);
    else
      expectRestored(folder + base + L"\\");
  }
}

// The user's other way: 還原檔案 in the old window, the archive picked in the
// open dialog. The About box first says which release this is.
TEST_F(OlderPrograms, QavsRestoreCommandRefusesACompressedArchive) {
  const std::wstring folder = e2e::freshFolder(kWork, L"menu");
  ASSERT_EQ(qavpack(folder, L"menu.qav", {L"--compress"}), 0u);
  wd::Process qav = wd::Process::start(kOldQav);
  ASSERT_TRUE(qav.started()) << wd::narrow(qav.error());
  wd::WindowQuery q;
  q.caption = L"集裝檔(QAV) v4.4.13";
  q.match = wd::Match::Prefix;
  q.pid = qav.pid();
  HWND main = wd::waitForWindow(q);
  ASSERT_TRUE(main) << wd::describeWindows();
  // The program is the release its file is named after.
  ASSERT_TRUE(wd::menuCommand(main, IDM_ABOUT));
  HWND about = wd::waitForWindow({L"關於 QAV集裝檔", wd::Match::Exact, L"#32770", qav.pid()});
  ASSERT_TRUE(about) << wd::describeWindows();
  EXPECT_EQ(wd::text(wd::control(about, IDC_ABOUT_VERSION)), L"版本：v4.4.13");
  ASSERT_TRUE(wd::click(about, IDOK));
  EXPECT_TRUE(wd::waitWindowGone(about));

  ASSERT_TRUE(wd::menuCommand(main, IDM_RESTORE));

  HWND open = wd::waitForWindow({L"請選取要還原的 QAV 檔案：", wd::Match::Exact, L"#32770", qav.pid()});
  ASSERT_TRUE(open) << "no open dialog; windows:\n" << wd::describeWindows();
  HWND nameBox = nullptr;  // wine's file-name edit (1148), or Windows' plain one (1152)
  for (const wd::Control& c : wd::controls(open))
    if (c.className == L"Edit" && (c.id == 1148 || c.id == 1152) && c.visible) nameBox = c.hwnd;
  ASSERT_TRUE(nameBox) << "no file-name box; controls:\n" << wd::describeControls(open);
  ASSERT_TRUE(wd::setText(nameBox, folder + L"menu.qav"));
  ASSERT_TRUE(wd::click(open, IDOK));

  ASSERT_TRUE(
      answersRefusal(qav.pid(), L"錯誤報告", kQavRefusal, L"failed_old_qav_menu_refusal.png"));
  ASSERT_TRUE(wd::close(main));
  EXPECT_TRUE(qav.waitExit().has_value());
  expectNothingWritten(folder, L"menu.qav");
}

// The stub 4.4.0.5 heading today's data. qavpack no longer pairs it with a
// compressed container; one it made before it checked (today's container with
// the old stub's image in front) is what a user may still hold.
TEST_F(OlderPrograms, StubRefusesCompressedDataAndInstallsStoredData) {
  const std::string oldStub = e2e::readFile(kOldStub);
  ASSERT_EQ(oldStub.size(), qav::kStubSize);
  const struct {
    const wchar_t* name;
    std::vector<std::wstring> args;
    bool refused;
    bool tree = false;
  } cases[] = {
      {L"tools_self.exe", {L"--compress"}, true},
      {L"tools_setup.exe", {L"--compress", L"--install-folder", L"OldStubE2E\\Tools"}, true},
      {L"tools_self.exe", {L"--store"}, true, true},
      {L"tools_self.exe", {L"--store", L"--stub", kOldStub}, false},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::wstring folder = e2e::freshFolder(kWork, L"stub" + std::to_wstring(++k));
    SCOPED_TRACE(wd::narrow(folder + c.name));
    const std::wstring path = folder + c.name;
    if (c.refused) {
      std::vector<std::wstring> withOldStub = c.args;
      withOldStub.insert(withOldStub.end(), {L"--stub", kOldStub});
      EXPECT_EQ(qavpack(folder, c.name, withOldStub, c.tree), 8u) << "qavpack paired the old stub";
      EXPECT_FALSE(e2e::exists(path));
      ASSERT_EQ(qavpack(folder, c.name, c.args, c.tree), 0u);
      std::string container = e2e::readFile(path);
      // Today's full image in front: the old one instead, the archive as it is.
      qav::MemoryImage image{container.data(), container.size()};
      const uint64_t at = qav::imageArchiveOffset(qav::MemoryImage::readAt, &image, image.size);
      ASSERT_GT(container.size(), at);
      container.replace(0, static_cast<size_t>(at), oldStub, 0, qav::kArchiveOffset);
      ASSERT_TRUE(e2e::writeFile(path, container));
    } else {
      ASSERT_EQ(qavpack(folder, c.name, c.args), 0u);
    }
    wd::Process stub = wd::Process::start(path);
    ASSERT_TRUE(stub.started()) << wd::narrow(stub.error());
    if (c.refused) {
      ASSERT_TRUE(
          answersRefusal(stub.pid(), L"程式執行失敗", kStubRefusal, L"failed_old_stub_refusal.png"));
      EXPECT_EQ(stub.waitExit(), kStubRefusedCode);
      expectNothingWritten(folder, c.name);
    } else {
      EXPECT_EQ(stub.waitExit(wd::Millis(20000)), 0u) << wd::describeWindows();
      expectRestored(folder + L"tools_self\\");
    }
  }
  EXPECT_FALSE(e2e::exists(e2e::specialFolder(CSIDL_PROGRAM_FILES) + L"\\OldStubE2E"));
}

// A package made by the programs of commit 1a4537b (tests/old_packages) installs
// and its kept uninstaller removes it; a package made today over that install
// (behind the full image) takes the earlier uninstaller's record (behind the
// flat one) into its own, so that one uninstall removes both.
TEST(OldPackages, InstallUninstallAndTodaysPackageOverThem) {
  const std::wstring work = e2e::freshFolder(kWork, L"old_package");
  const std::wstring folder = L"C:\\QAV Fixture\\Tool", target = folder + L"\\";
  const std::wstring uninstaller = target + L"解除安裝.exe";
  e2e::removeTree(L"C:\\QAV Fixture\\");
  const std::wstring setup = work + L"tool_setup.exe";
  ASSERT_TRUE(CopyFileW(kOldSetup.c_str(), setup.c_str(), FALSE));
  const auto run = [](const std::wstring& program, const std::wstring& arg) {
    wd::Process p = wd::Process::start(program, {L"/S", arg});
    EXPECT_TRUE(p.started()) << wd::narrow(p.error());
    return p.waitExit(wd::Millis(20000)).value_or(~0u);
  };

  ASSERT_EQ(run(setup, L"/D=" + folder), 0u);
  EXPECT_TRUE(e2e::readFile(target + L"app.exe") == "MZ a program of two words\r\n");
  ASSERT_TRUE(CopyFileW(kOldUninstaller.c_str(), uninstaller.c_str(), FALSE));
  EXPECT_EQ(run(uninstaller, L"/LOG"), 0u);
  EXPECT_TRUE(wd::waitUntil([] { return !e2e::exists(L"C:\\QAV Fixture"); }))
      << "the kept uninstaller left it";

  ASSERT_EQ(run(setup, L"/D=" + folder), 0u);
  ASSERT_EQ(qavpack(work, L"today_setup.exe",
                    {L"--main", L"run.bat", L"--install-folder", L"QAV Fixture\\Tool",
                     L"--no-desktop-shortcut", L"--no-menu-shortcut"}),
            0u);
  ASSERT_EQ(run(work + L"today_setup.exe", L"/D=" + folder), 0u);
  expectRestored(target);
  EXPECT_TRUE(e2e::exists(target + L"readme.txt"));
  EXPECT_EQ(run(uninstaller, L"/LOG"), 0u);
  EXPECT_TRUE(wd::waitUntil([] { return !e2e::exists(L"C:\\QAV Fixture"); }))
      << "the earlier install's files stayed";
}

}  // namespace
