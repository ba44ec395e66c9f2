// The online update end to end: qav.exe and Start.exe copied into a folder of
// their own, an address file pointing at the tests' update server on
// 127.0.0.1 (each scenario under its own folder of the server), and the real
// windows worked as a user would.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "frmVersionUpdate_ids.h"
#include "utf8.h"
#include "zostr.h"
#include "resource.h"
#include "test_data.h"

namespace wd = windriver;

namespace {

// kRelease is the 4.4.14 program that the downloaded and replaced files are compared to.
const std::wstring kQav = wd::windowsPath(QAV_EXE);
const std::wstring kStart = wd::windowsPath(START_EXE);
const std::wstring kRelease = wd::windowsPath(QAV_RELEASE_EXE);
const std::wstring kPortFile = wd::windowsPath(UPDATE_SERVER_DIR "/port");
const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);
const std::wstring kCaption13 = L"集裝檔(QAV) v" QAV_TEST_VERSION L"  by 白\u3000岩 (Zo7)";
const std::wstring kCaption14 = L"集裝檔(QAV) v4.4.14  by 白\u3000岩 (Zo7)";
const std::wstring kUpdateTitle = L"\u3000\u3000程式版本更新";
constexpr wchar_t kSettings[] = L"Software\\QAV\\qav\\程式參數";
constexpr wchar_t kWork[] = L"update_e2e";

std::wstring serverAddress(const std::wstring& scenario) {
  std::string port = e2e::readFile(kPortFile);
  return L"http://127.0.0.1:" + wd::widen(port) + L"/" + scenario + L"/";
}

// An ASSERT in a void helper returns only from the helper, not from the test. The stored size
// counts the terminating null: L"1" takes (1 + 1) * 2 = 4 bytes. nullptr removes the value
// altogether.
void setAutoDetect(const wchar_t* value) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExW(h, L"AutoDetectVer", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(h, L"AutoDetectVer");
  RegCloseKey(h);
}

// These are the paths where the tests expect a downloaded upgrade (Templates) and a full install
// package (desktop). SetUp deletes both, so a leftover cannot pass a later check.
std::wstring templatesFile() { return e2e::specialFolder(CSIDL_TEMPLATES) + L"\\_new_qav.exe"; }
std::wstring desktopFile() { return e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\qav_setup.exe"; }

// The folder windows "/select," opened: their processes end, but never the
// one that draws the desktop (that would end the whole virtual desktop).
// They must not outlive the test: they would hold the test runner's output.
void endFolderWindows() {
  // The desktop's process is taken as the owner of the shell window, or of the desktop window when
  // there is no shell window. A pid of 0 is never killed.
  DWORD desktop = 0;
  GetWindowThreadProcessId(GetShellWindow(), &desktop);
  if (!desktop) GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
  for (DWORD pid : wd::processIds(L"explorer.exe"))
    if (pid != desktop && pid != 0) wd::Process::attach(pid).kill();
}

class Update : public ::testing::Test {
 protected:
  // Each test gets a folder named after it, holding copies of qav.exe and Start.exe, so a replaced
  // program never touches the built one. Leftover downloads and the AutoDetectVer value are
  // cleared before the test starts.
  void SetUp() override {
    ASSERT_FALSE(e2e::readFile(kPortFile).empty()) << "the update server is not running";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = e2e::freshFolder(kWork, wd::widen(name));
    // folder is joined to file names without a separator.
    program = folder + L"qav.exe";
    ASSERT_TRUE(CopyFileW(kQav.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(kStart.c_str(), (folder + L"Start.exe").c_str(), FALSE));
    DeleteFileW(templatesFile().c_str());
    DeleteFileW(desktopFile().c_str());
    setAutoDetect(nullptr);
  }
  // Every process named qav.exe or Start.exe is ended, whatever folder it runs from, so a program
  // restarted by the updater does not outlive its test.
  void TearDown() override {
    wd::killProcesses(L"qav.exe");
    wd::killProcesses(L"Start.exe");
    endFolderWindows();
    setAutoDetect(nullptr);
  }

  // Writes the address in plain form as a service= line. UpgradeFromTheMenuToTheRestartedRelease
  // shows that qav rewrites this line.
  void writeService(const std::wstring& scenario) {
    ASSERT_TRUE(e2e::writeFile(folder + L"qav.ini", "service=" + wd::narrow(serverAddress(scenario)) + "\r\n"));
  }

  // EXPECT is used here, not ASSERT, because the helper returns a handle; callers check it for
  // null. The window must carry the caption of the version under test and belong to the process
  // just started.
  HWND startMain(wd::Process& qav) {
    qav = wd::Process::start(program);
    EXPECT_TRUE(qav.started());
    wd::WindowQuery q;
    q.caption = kCaption13;
    q.pid = qav.pid();
    HWND main = wd::waitForWindow(q);
    EXPECT_NE(main, nullptr) << wd::describeWindows();
    return main;
  }

  // The update window of qav, visible.
  HWND updateWindow(const wd::Process& qav, wd::Millis timeout = wd::kWait) {
    wd::WindowQuery q;
    q.caption = kUpdateTitle;
    q.pid = qav.pid();
    return wd::waitForWindow(q, timeout);
  }

  // Waits for the check's report in the update window.
  std::wstring report(HWND update) {
    // Read until two reads agree: a text read while it changes comes back cut.
    std::wstring text, again;
    // The loop ends on a stable, non-empty text without "正在檢視". If waitUntil times out, the last
    // text read is returned, and the caller's comparison fails on it.
    wd::waitUntil([&] {
      text = wd::text(wd::control(update, IDC_UPD_MSG));
      again = wd::text(wd::control(update, IDC_UPD_MSG));
      return text == again && text.find(L"正在檢視") == std::wstring::npos && !text.empty();
    });
    return text;
  }

  // Start.exe's window is found by class alone, with any caption and in any process, because qav
  // launches it and the test holds no handle to that process.
  HWND startWindow(wd::Millis timeout = wd::kWait) {
    wd::WindowQuery q;
    q.caption = L"";
    q.match = wd::Match::Prefix;
    q.className = L"QAVStartWindow";
    HWND w = nullptr;
    wd::waitUntil([&] { return (w = wd::findWindow(q)) != nullptr; }, timeout);
    return w;
  }

  std::wstring folder, program;
};

// From the menu to the restarted 4.4.14, the countdown choosing "立即執行" by itself.
TEST_F(Update, UpgradeFromTheMenuToTheRestartedRelease) {
  writeService(L"newer");
  wd::Process qav;
  HWND main = startMain(qav);
  ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
  HWND update = updateWindow(qav);
  ASSERT_NE(update, nullptr) << wd::describeWindows();
  // The offer names both versions, and while an offer stands the OK button reads 取消.
  EXPECT_EQ(report(update),
            L"QAV集裝檔（qav）已有較新的〔升級版〕可下載使用。\r\n\r\n"
            L"你目前的版本是 v " QAV_TEST_VERSION L"\r\n"
            L"新版本的編號是 v 4.4.14，現在要下載安裝嗎？\r\n");
  EXPECT_EQ(wd::text(wd::control(update, IDC_UPD_OK)), L"取消");
  EXPECT_FALSE(wd::isEnabled(main)) << "the main window stays usable under the offer";
  // The plain address was rewritten enciphered.
  const std::string ini = e2e::readFile(folder + L"qav.ini");
  // The file was written with a service= line; after the check it no longer holds that key, yet it
  // still ends in CRLF.
  EXPECT_EQ(ini.find("service"), std::string::npos);
  EXPECT_EQ(ini.substr(ini.size() - 2), "\r\n");

  // The release is read before the click so it can be compared with both the download and the
  // replaced program.
  const std::string release = e2e::readFile(kRelease);
  ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
  HWND start = startWindow();
  ASSERT_NE(start, nullptr) << wd::describeWindows();
  // Comparing with == inside EXPECT_TRUE keeps gtest from printing two whole executables on a
  // mismatch.
  EXPECT_TRUE(e2e::readFile(templatesFile()) == release);
  EXPECT_TRUE(qav.waitExit().has_value()) << "qav still runs after handing over";
  // A release of 1234567 bytes, for example, gives "QAV集裝檔 v4.4.14（1234567 Bytes）下載完成．".
  const std::wstring title = L"QAV集裝檔 v4.4.14（" + std::to_wstring(release.size()) + L" Bytes）下載完成．";
  EXPECT_TRUE(wd::controlByText(start, title)) << wd::describeControls(start);
  EXPECT_TRUE(wd::controlByText(start, L"立即執行"));
  // rfind(x, 0) == 0 is a starts-with test: the caption must be the title followed by " (" and the
  // countdown.
  EXPECT_EQ(wd::text(start).rfind(title + L" (", 0), 0u) << wd::narrow(wd::text(start));
  ::Sleep(1500);
  wd::saveWindowScreenshot(start, kShots + L"\\start_countdown.png");

  // Left alone, the countdown runs "立即執行" after 15 seconds.
  wd::WindowQuery q;
  q.caption = kCaption14;
  // 25 s covers the 15-second countdown plus the restart.
  HWND restarted = wd::waitForWindow(q, wd::Millis{25000});
  ASSERT_NE(restarted, nullptr) << wd::describeWindows();
  // After the restart, the program file is the release, the download in Templates is gone, and no
  // name beginning with '~' is left in the folder.
  EXPECT_TRUE(e2e::readFile(program) == release);
  EXPECT_FALSE(e2e::exists(templatesFile()));
  for (const std::wstring& name : e2e::namesIn(folder))
    EXPECT_NE(name[0], L'~') << "a temporary file left beside the program";
}

TEST_F(Update, SilentCheckAtStart) {
  // Each case removes or rewrites qav.ini and starts its own qav with AutoDetectVer at "1", so
  // only the address differs between cases. offer says whether the update window must appear.
  const struct {
    std::wstring scenario;  // "" no address file; "refused" a closed port
    bool offer;
  } cases[] = {{L"same", false}, {L"refused", false}, {L"", false}, {L"older", false}, {L"newer", true}};
  setAutoDetect(L"1");
  for (const auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.scenario));
    DeleteFileW((folder + L"qav.ini").c_str());
    if (c.scenario == L"refused")
      ASSERT_TRUE(e2e::writeFile(folder + L"qav.ini", "service=http://127.0.0.1:1/\r\n"));
    else if (!c.scenario.empty())
      writeService(c.scenario);
    wd::Process qav;
    HWND main = startMain(qav);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(wd::isEnabled(main)) << "the main window waits for the check";
    // An offer gets 10 s to appear; where none may appear, 2 s without one is taken as none.
    HWND update = updateWindow(qav, wd::Millis{c.offer ? 10000 : 2000});
    EXPECT_EQ(update != nullptr, c.offer);
    if (update) {
      EXPECT_NE(report(update).find(L"4.4.14"), std::wstring::npos);
    }
    // The main window must be disabled exactly when an offer is shown.
    EXPECT_TRUE(wd::isEnabled(main) == !c.offer);
    if (c.scenario.empty()) {
      EXPECT_FALSE(e2e::exists(folder + L"qav.ini")) << "the default created a file";
    }
    // qav is killed at the end of each case, and the next case starts its own.
    qav.kill();
  }
}

// A service that accepts and never answers: the main window is usable at
// once, and the hidden check gives up after the time-out without a word.
TEST_F(Update, SilentCheckGivesUpOnAServiceThatNeverAnswers) {
  setAutoDetect(L"1");
  writeService(L"hang");
  wd::Process qav;
  HWND main = startMain(qav);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(wd::isEnabled(main));
  // With visibleOnly false the search also finds the update window while it is hidden, which is
  // how the silent check is seen at all.
  wd::WindowQuery hidden;
  hidden.caption = kUpdateTitle;
  hidden.pid = qav.pid();
  hidden.visibleOnly = false;
  ASSERT_NE(wd::waitForWindow(hidden, wd::Millis{3000}), nullptr) << "no check runs";
  EXPECT_FALSE(wd::isVisible(wd::findWindow(hidden)));
  // 15 s without data at most, then the check closes itself unseen.
  EXPECT_TRUE(wd::waitUntil([&] { return wd::findWindow(hidden) == nullptr; }, wd::Millis{25000}));
  EXPECT_TRUE(wd::isEnabled(main));
  EXPECT_TRUE(qav.running());
}

TEST_F(Update, ReportsWithoutOffer) {
  const struct {
    std::wstring scenario;
    std::wstring text;
  } cases[] = {
      {L"same", L"你的程式已經是最新版了。\r\n"},
      {L"older", L"你的程式已經是最新版了。\r\n"},
      {L"foreign", L"目前無法取得新版本的資訊。\r\n"},  // url= leads to another host
      {L"odd", L"目前無法取得新版本的資訊。\r\n"},      // a blank in url=
      {L"big", L"目前無法取得新版本的資訊。\r\n"},      // an answer of megabytes
      {L"nothing", L"目前無法取得新版本的資訊。\r\n"},  // 404
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.scenario));
    // For "foreign", the line written is the address enciphered by cZostr, with no "service="
    // prefix; the other cases go through writeService.
    if (c.scenario == L"foreign") {
      // An enciphered address without its closing "/".
      const std::u16string address =
          e2e::U(L"http://127.0.0.1:" + wd::widen(e2e::readFile(kPortFile)));
      qav::cZostr z;
      ASSERT_TRUE(e2e::writeFile(folder + L"qav.ini", qav::toUtf8(z.encode(address)) + "\r\n"));
    } else {
      writeService(c.scenario);
    }
    wd::Process qav;
    HWND main = startMain(qav);
    ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
    HWND update = updateWindow(qav);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(report(update), c.text);
    // With no offer, the download button is disabled and OK reads 確定.
    EXPECT_FALSE(wd::isEnabled(wd::control(update, IDC_UPD_DOWNLOAD)));
    EXPECT_EQ(wd::text(wd::control(update, IDC_UPD_OK)), L"確定");
    if (c.scenario == L"same") {
      // Ticking the box stores the setting at once.
      ASSERT_TRUE(wd::click(update, IDC_UPD_CHECK1));
      EXPECT_TRUE(wd::waitUntil([] {
        return e2e::regString(HKEY_CURRENT_USER, kSettings, L"AutoDetectVer") == std::wstring(L"1");
      }));
    }
    // Closing the window must give back the main window, enabled, before the next case starts.
    ASSERT_TRUE(wd::click(update, IDC_UPD_OK));
    EXPECT_TRUE(wd::waitWindowGone(update));
    setAutoDetect(nullptr);  // closing stored the box's state again
    EXPECT_TRUE(wd::waitUntil([&] { return wd::isEnabled(main); }));
    qav.kill();
  }
}

TEST_F(Update, FailedDownloadsHandNothingOver) {
  // A cut transfer, a 404, an HTML page, another program.
  for (const wchar_t* scenario : {L"cut", L"missing", L"html", L"other"}) {
    SCOPED_TRACE(wd::narrow(scenario));
    writeService(scenario);
    wd::Process qav;
    HWND main = startMain(qav);
    ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
    HWND update = updateWindow(qav);
    ASSERT_NE(update, nullptr);
    // The report is awaited and its text ignored, so the download button is clicked only after the
    // check has finished.
    report(update);
    ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
    auto box = wd::waitForMessageBox(qav.pid(), L"系統訊息");
    ASSERT_TRUE(box) << wd::describeWindows();
    EXPECT_EQ(box->text, L"下載失敗！");
    EXPECT_FALSE(e2e::exists(templatesFile()));
    // Only a short look is taken: the failure box is already up, and no updater window may exist
    // beside it.
    EXPECT_EQ(startWindow(wd::Millis{200}), nullptr) << "the updater was started";
    wd::answerMessageBox(box->hwnd, IDOK);
    // Once the box is answered, the download button must read 下載檔案 again, and qav must keep
    // running.
    EXPECT_TRUE(wd::waitUntil([&] {
      return wd::text(wd::control(update, IDC_UPD_DOWNLOAD)) == L"下載檔案";
    }));
    EXPECT_TRUE(qav.running());
    qav.kill();
  }
}

TEST_F(Update, AbortMidTransferAndDownloadWithoutLength) {
  writeService(L"slow");
  wd::Process qav;
  HWND main = startMain(qav);
  ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
  HWND update = updateWindow(qav);
  ASSERT_NE(update, nullptr);
  report(update);
  ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
  HWND downloader = wd::control(update, IDC_UPD_DOWNLOADER);
  // Progress shows as bytes received of the announced length.
  EXPECT_TRUE(wd::waitUntil([&] {
    for (const wd::Control& c : wd::controls(downloader))
      if (c.text.find(L" Bytes") != std::wstring::npos && c.text.rfind(L"0 /", 0) != 0) return true;
    return false;
  }));
  // While the transfer runs, the download button reads 中斷 and the main window is disabled.
  // Clicking the button again aborts the transfer.
  EXPECT_EQ(wd::text(wd::control(update, IDC_UPD_DOWNLOAD)), L"中斷");
  EXPECT_FALSE(wd::isEnabled(main));
  wd::saveWindowScreenshot(update, kShots + L"\\update_downloading.png");
  ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
  EXPECT_TRUE(wd::waitUntil([&] { return wd::text(wd::control(update, IDC_UPD_DOWNLOAD)) == L"下載檔案"; }));
  ::Sleep(500);
  // The half-second sleep gives any failure box time to show before the check that none did.
  EXPECT_FALSE(wd::findMessageBox(qav.pid())) << "an abort is no failure";
  EXPECT_FALSE(e2e::exists(templatesFile()));
  EXPECT_TRUE(qav.running());
  qav.kill();

  // Without a length the download still counts when the program is right.
  writeService(L"nolength");
  // The same Process object is reused for the second run after the kill above.
  main = startMain(qav);
  ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
  update = updateWindow(qav);
  ASSERT_NE(update, nullptr);
  report(update);
  ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
  HWND start = startWindow();
  ASSERT_NE(start, nullptr) << wd::describeWindows();
  // The Start window appearing and the download matching the release show that the transfer
  // counted as complete.
  EXPECT_TRUE(e2e::readFile(templatesFile()) == e2e::readFile(kRelease));
}

TEST_F(Update, FullInstallPackageLandsOnTheDesktop) {
  writeService(L"setup");
  wd::Process qav;
  HWND main = startMain(qav);
  ASSERT_TRUE(wd::menuCommand(main, IDM_UPDATE));
  HWND update = updateWindow(qav);
  ASSERT_NE(update, nullptr);
  // A full install package is announced as 〔完整安裝版〕, not as an upgrade.
  EXPECT_NE(report(update).find(L"〔完整安裝版〕"), std::wstring::npos);
  ASSERT_TRUE(wd::click(update, IDC_UPD_DOWNLOAD));
  auto box = wd::waitForMessageBox(qav.pid(), L"系統訊息");
  ASSERT_TRUE(box) << wd::describeWindows();
  EXPECT_EQ(box->text, L"安裝檔〔qav_setup.exe〕已下載至桌面，可以進行安裝了！");
  // The package goes to the desktop as qav_setup.exe and nowhere in Templates. After OK, qav ends
  // without starting the updater.
  EXPECT_TRUE(e2e::readFile(desktopFile()) == e2e::readFile(kRelease));
  wd::answerMessageBox(box->hwnd, IDOK);
  EXPECT_TRUE(qav.waitExit().has_value());
  EXPECT_EQ(startWindow(wd::Millis{1000}), nullptr) << "the updater was started";
  EXPECT_FALSE(e2e::exists(templatesFile()));
  // The folder window with the package selected (the shell's own; only its
  // process is seen here).
  EXPECT_TRUE(wd::waitUntil([] { return wd::processIds(L"explorer.exe").size() >= 2; }));
}

// ---- Start.exe alone --------------------------------------------------------

class Updater : public Update {
 protected:
  // Runs the folder's own Start.exe directly, with the given arguments and without qav.
  wd::Process startUpdater(const std::vector<std::wstring>& args) {
    wd::Process p = wd::Process::start(folder + L"Start.exe", args);
    EXPECT_TRUE(p.started());
    return p;
  }
  // Every updater test that replaces the program starts Start.exe with this same set of arguments.
  const std::vector<std::wstring> kUpdateArgs = {L"/run=qav.exe", L"/newver=4.4.14/name=QAV集裝檔",
                                                 L"/update", L"/rgb=12632256", L"/tempdir"};
};

TEST_F(Updater, RunNowReplacesAndCancelKeepsEverything) {
  const std::string release = e2e::readFile(kRelease), old = e2e::readFile(program);
  // The release is placed in Templates, where qav leaves a finished download.
  ASSERT_TRUE(CopyFileW(kRelease.c_str(), templatesFile().c_str(), FALSE));
  {
    wd::Process start = startUpdater(kUpdateArgs);
    HWND w = startWindow();
    ASSERT_NE(w, nullptr);
    // 取消 ends the updater and leaves both the program and the download as they were.
    ASSERT_TRUE(wd::click(wd::controlByText(w, L"取消")));
    EXPECT_TRUE(start.waitExit().has_value());
    EXPECT_TRUE(e2e::readFile(program) == old);
    EXPECT_TRUE(e2e::readFile(templatesFile()) == release);
  }
  wd::Process start = startUpdater(kUpdateArgs);
  HWND w = startWindow();
  ASSERT_NE(w, nullptr);
  // 立即執行 must replace the program with the download, start the release, and remove the download.
  ASSERT_TRUE(wd::click(wd::controlByText(w, L"立即執行")));
  wd::WindowQuery q;
  q.caption = kCaption14;
  EXPECT_NE(wd::waitForWindow(q), nullptr) << wd::describeWindows();
  EXPECT_TRUE(start.waitExit().has_value());
  EXPECT_TRUE(e2e::readFile(program) == release);
  EXPECT_FALSE(e2e::exists(templatesFile()));
}

TEST_F(Updater, AHeldProgramFileIsRetriedThenLeftWhole) {
  const std::string release = e2e::readFile(kRelease), old = e2e::readFile(program);
  ASSERT_TRUE(CopyFileW(kRelease.c_str(), templatesFile().c_str(), FALSE));
  // The old program still holds its file for the whole wait: it stays whole,
  // the updater says so and starts it.
  HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  wd::Process start = startUpdater(kUpdateArgs);
  HWND w = startWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(wd::click(wd::controlByText(w, L"立即執行")));
  HWND failed = nullptr;
  // Polls for up to 20 s, looking for a Start window that shows the failure text. Each poll looks
  // only briefly.
  ASSERT_TRUE(wd::waitUntil([&] {
    failed = startWindow(wd::Millis{100});
    return failed && wd::controlByText(failed, L"無法更新程式檔〔qav.exe〕！");
  }, wd::Millis{20000})) << wd::describeWindows();
  // The handle is closed only after the failure shows, so the file stays held through every retry.
  CloseHandle(held);
  EXPECT_TRUE(e2e::readFile(program) == old);
  EXPECT_TRUE(e2e::readFile(templatesFile()) == release);
  // After 確定, the old program must be started, the updater must end, and no '~' file may be left
  // behind.
  ASSERT_TRUE(wd::click(wd::controlByText(failed, L"確定")));
  wd::WindowQuery q;
  q.caption = kCaption13;
  EXPECT_NE(wd::waitForWindow(q), nullptr) << "the old program was not started";
  EXPECT_TRUE(start.waitExit().has_value());
  for (const std::wstring& name : e2e::namesIn(folder))
    EXPECT_NE(name[0], L'~') << "a temporary file left beside the program";
}

TEST_F(Updater, RefusalWindowWithoutArguments) {
  wd::Process start = startUpdater({});
  HWND w = startWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(wd::controlByText(w, L"本程式需由主程序呼叫才能執行！"));
  EXPECT_TRUE(wd::controlByText(w, L"按下〔確定〕鍵可立即離開。"));
  // Buttons are counted by the Button class; a visible Static with empty text counts as a
  // countdown bar.
  int buttons = 0, visibleBars = 0;
  for (const wd::Control& c : wd::controls(w)) {
    if (c.className == L"Button") ++buttons;
    if (c.className == L"Static" && c.text.empty() && c.visible) ++visibleBars;
  }
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(visibleBars, 0) << "no countdown bar";
  ::Sleep(1000);
  EXPECT_TRUE(start.running()) << "the refusal waits for the user";
  ASSERT_TRUE(wd::click(wd::controlByText(w, L"確定")));
  EXPECT_TRUE(start.waitExit().has_value());
}

TEST_F(Updater, UninstallRemovesOnlyAProgramsKey) {
  // A test tree under HKEY_CURRENT_USER, with subkeys A\A1 and B below the key to remove.
  const std::wstring key = L"Software\\QAVTest\\Uninstall";
  // Failures are not checked here; keyExists checks the outcome later.
  auto make = [&](const std::wstring& sub) {
    HKEY h;
    RegCreateKeyExW(HKEY_CURRENT_USER, (key + sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    RegCloseKey(h);
  };
  auto keyExists = [](const std::wstring& path) {
    HKEY h;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  };
  make(L"\\A\\A1");
  make(L"\\B");
  // Refused: no name, an empty one, the user's whole standard keys, a vendor's
  // key, and keys below a shared vendor key.
  for (const std::vector<std::wstring>& args :
       {std::vector<std::wstring>{L"/uninstall"}, {L"/name=", L"/uninstall"},
        {L"/name=Software", L"/uninstall"}, {L"/name=Environment\\", L"/uninstall"},
        {L"/name=Software\\Microsoft", L"/uninstall"}, {L"/name=Software\\QAVTest", L"/uninstall"},
        {L"/name=Software\\Microsoft\\Windows", L"/uninstall"}}) {
    wd::Process p = startUpdater(args);
    auto code = p.waitExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u) << wd::narrow(args[0]);
  }
  // The refusals must have left the test tree and the standard keys in place.
  EXPECT_TRUE(keyExists(key + L"\\A\\A1"));
  EXPECT_TRUE(keyExists(L"Software\\Microsoft\\Windows"));
  EXPECT_TRUE(keyExists(L"Environment"));

  // With the tree's own path the updater exits with 0 and removes the key along with its subkeys,
  // but keeps the parent Software\QAVTest.
  wd::Process p = startUpdater({L"/name=" + key, L"/uninstall"});
  auto code = p.waitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  EXPECT_FALSE(keyExists(key));
  EXPECT_TRUE(keyExists(L"Software\\QAVTest"));
}

}  // namespace
