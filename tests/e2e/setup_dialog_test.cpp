// The package settings dialog end to end: qav.exe started with several paths
// opens it; the tests work its controls as a user would and read back the
// container it makes with the core's reader.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "frmQAVSetup_ids.h"
#include "resource.h"
#include "test_data.h"

namespace wd = windriver;

namespace {

// Drives qav.exe end to end through its package settings dialog. Each test starts the program on
// files or a folder and waits for both windows, matched by caption and process id. It then works
// the controls by sending window messages and checks the dialog, the main window's progress labels
// and the container written, read back through the core's header reader. QavRun bundles one
// running process with its two windows and offers synchronous presses, selections and a settle
// step that waits until qav has handled what was sent. Tests touch state outside their folders
// (the stored install path, icon files, Program Files, shortcuts), so several reset it before
// opening the dialog.
const std::wstring kQav = wd::windowsPath(QAV_EXE);
const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);
constexpr wchar_t kCaption[] = L"檔名及解包參數設定";
constexpr wchar_t kSettingsKey[] = L"Software\\QAV\\qav";
constexpr wchar_t kWork[] = L"setup_e2e";  // the tests' folders, in the working folder
// The tests check for "<type>.ico" for each entry, so the expected icon count of 5 is this array's
// length.
constexpr const wchar_t* kIconTypes[] = {L"cmd", L"doc", L"pps", L"vbs", L"xls"};

// Widens one UTF-16 code unit at a time; wchar_t is 16 bits on Windows, so every unit, surrogates
// included, carries over unchanged.
std::wstring Wd(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Keeps everything up to and including the last backslash, so "C:\a\qav.exe" gives "C:\a\"; with
// no backslash rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }

// The five default icons the dialog writes beside the program while it is open.
std::vector<std::wstring> iconFilesIn(const std::wstring& folder) {
  // Collects the type names, not full paths, so callers only count the result or test it for
  // emptiness.
  std::vector<std::wstring> found;
  for (const wchar_t* type : kIconTypes)
    if (e2e::exists(folder + type + L".ico")) found.push_back(type);
  return found;
}

// The trailing backslash lets callers append an icon file name directly.
std::wstring localAppDataQav() { return e2e::specialFolder(CSIDL_LOCAL_APPDATA) + L"\\QAV\\"; }

// Reads the InstallPath value under a sub key of the settings key; the tests treat an empty result
// as nothing stored.
std::optional<std::wstring> installPathSetting() {
  return e2e::regString(HKEY_CURRENT_USER, std::wstring(kSettingsKey) + L"\\程式參數",
                        L"InstallPath");
}
// Deletes only the value, not the key; the result is ignored, so calling it when nothing is stored
// does no harm.
void forgetInstallPath() {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSettingsKey) + L"\\程式參數").c_str(),
                     L"InstallPath");
}

// ---- the dialog's controls --------------------------------------------------------

std::wstring listItem(HWND list, UINT getLen, UINT get, int i) {
  // Asks for the length first and allocates one more so the terminating null fits, then trims to
  // the count the get message returned. The 3 second timeout with SMTO_ABORTIFHUNG keeps a hung
  // qav from blocking the test; a failed call leaves the count at 0 and yields an empty string.
  DWORD_PTR len = 0;
  SendMessageTimeoutW(list, getLen, i, 0, SMTO_ABORTIFHUNG, 3000, &len);
  std::wstring s(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(list, get, i, reinterpret_cast<LPARAM>(s.data()), SMTO_ABORTIFHUNG, 3000,
                      &got);
  s.resize(got);
  return s;
}
std::vector<std::wstring> items(HWND list, bool combo) {
  // If the count query fails or times out, count stays 0 and the list reads as empty.
  DWORD_PTR count = 0;
  SendMessageTimeoutW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 3000,
                      &count);
  std::vector<std::wstring> out;
  for (int i = 0; i < static_cast<int>(count); ++i)
    out.push_back(combo ? listItem(list, CB_GETLBTEXTLEN, CB_GETLBTEXT, i)
                        : listItem(list, LB_GETTEXTLEN, LB_GETTEXT, i));
  return out;
}
// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool checked(HWND button) { return e2e::send(button, BM_GETCHECK) == BST_CHECKED; }
// Asks the GUI thread that owns the window, which reports focus inside another process; GetFocus
// only sees the caller's own thread. If the call fails, hwndFocus stays null.
HWND focusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// One run of qav.exe with its settings dialog open.
struct QavRun {
  // Started by openDialog; closeMain waits for it to exit.
  wd::Process qav;
  // Stays null if the main window never appeared.
  HWND main = nullptr;
  // Becomes stale once the dialog closes, which is why settle checks IsWindow before using it.
  HWND dialog = nullptr;

  // Every helper below finds its control through this lookup by resource id.
  HWND operator[](int id) const { return wd::control(dialog, id); }
  // A click handled before this returns: for controls whose handlers open no
  // modal window (the driver's posted click would race the checks after it).
  void press(int id) const {
    // ASSERT_TRUE in a void helper returns from press only; the calling test records the failure
    // and carries on. The id is streamed into the message to show which control failed.
    ASSERT_TRUE(wd::isEnabled((*this)[id]) && wd::isVisible((*this)[id])) << id;
    e2e::send((*this)[id], BM_CLICK);
  }
  std::wstring text(int id) const { return wd::text((*this)[id]); }
  // Answers go through the dialog's own handlers, as a user's clicks do.
  void select(int comboId, int index) const {
    // CB_SETCURSEL changes the selection without telling the parent, so the CBN_SELCHANGE a user's
    // pick would produce is sent by hand with the combo's id and handle.
    e2e::send((*this)[comboId], CB_SETCURSEL, static_cast<WPARAM>(index));
    e2e::send(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
         reinterpret_cast<LPARAM>((*this)[comboId]));
  }
  void scrollTo(int code, int position = 0) const {
    // The scroll code goes in the low word and the position in the high word; the position only
    // means something for codes such as SB_THUMBPOSITION.
    e2e::send(dialog, WM_HSCROLL, MAKEWPARAM(code, position),
         reinterpret_cast<LPARAM>((*this)[IDC_HSL_ICON]));
  }
  void type(int id, const std::wstring& chars) const {
    // Each character arrives as WM_CHAR with a repeat count of 1, so the control's own character
    // filter sees it, unlike text set with setText.
    for (wchar_t c : chars) e2e::send((*this)[id], WM_CHAR, c, 1);
  }
  // Waits until qav has handled what was sent to it; a sent message can
  // overtake posted ones, so posted input is followed by a short pause first.
  void settle() const {
    // The pause lets posted input reach the queue; the WM_NULL is sent to the main window once the
    // dialog is gone.
    Sleep(30);
    e2e::send(IsWindow(dialog) ? dialog : main, WM_NULL);
  }
  void screenshot(const std::wstring& name) const {
    // Settling first makes the picture show the effect of the last input.
    settle();
    EXPECT_TRUE(wd::saveWindowScreenshot(dialog, kShots + L"\\" + name));
  }
  bool waitPacked(int files) const {
    // The exact completion text with the count filled in, so waiting for 3 files does not match a
    // run that added 2.
    const std::wstring done = L"作業完成！共加入了 " + std::to_wstring(files) + L" 個檔案。";
    // Returns false if Label1 never shows that text before waitUntil gives up.
    return wd::waitUntil([&] { return wd::text(wd::control(main, IDC_LABEL1)) == done; });
  }
};

QavRun openDialog(const std::vector<std::wstring>& paths, const std::wstring& program = kQav) {
  // The process starts first; both windows are then looked up by process id so windows of other
  // qav runs are never taken.
  QavRun run;
  run.qav = wd::Process::start(program, paths);
  EXPECT_TRUE(run.qav.started()) << wd::narrow(run.qav.error());
  // The dialog must match the exact caption, the standard dialog class #32770 and this process.
  run.dialog = wd::waitForWindow({kCaption, wd::Match::Exact, L"#32770", run.qav.pid()});
  // On failure a screenshot and a window list are recorded, but the failure is non-fatal; callers
  // follow with ASSERT_TRUE(run.dialog).
  if (!run.dialog) wd::saveScreenshot(kShots + L"\\failed_setup_dialog.png");
  EXPECT_TRUE(run.dialog) << "no settings dialog; windows:\n" << wd::describeWindows();
  wd::WindowQuery q;
  q.caption = L"集裝檔(QAV) v";
  q.match = wd::Match::Prefix;
  q.pid = run.qav.pid();
  // The main window is matched on the start of its caption only.
  run.main = wd::waitForWindow(q);
  return run;
}

void closeMain(QavRun& run) {
  // If closing fails the helper returns at once and does not wait for the exit.
  ASSERT_TRUE(wd::close(run.main));
  // An empty result from waitExit means the process was still running.
  EXPECT_TRUE(run.qav.waitExit().has_value()) << "qav still runs after its window closed";
}

std::optional<qav::ArchiveHeader> headerOf(const std::wstring& path) {
  // bytes must outlive image and in, which point into it.
  const std::string bytes = e2e::readFile(path);
  qav::MemoryImage image{bytes.data(), bytes.size()};
  // For executable names the archive sits inside the image at an offset found by
  // imageArchiveOffset; any other file holds the archive from byte 0.
  const uint64_t offset = qav::isExecutableName(e2e::U(path))
                              ? qav::imageArchiveOffset(qav::MemoryImage::readAt, &image, image.size)
                              : 0;
  // An offset past the end of the file means no archive, as does a header readHeader rejects.
  if (bytes.size() < offset) return {};
  qav::MemoryInStream in(bytes.data() + offset, bytes.size() - offset);
  qav::ArchiveHeader header;
  if (!qav::readHeader(in, header).ok()) return {};
  return header;
}

int iconsIn(const std::wstring& file) {
  // With index -1 and null arrays ExtractIconExW returns the number of icons in the file; a file
  // with none or one it cannot read gives 0.
  return static_cast<int>(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0));
}

// ---- tests ---------------------------------------------------------------------------

TEST(SetupDialog, OpensOnTheFileSetAndClosingWithoutOkPacksNothing) {
  // Each test has its own fresh folder under the working folder, so files left by earlier runs
  // cannot reach the checks.
  const std::wstring folder = e2e::freshFolder(kWork, L"open");
  // The order the list box is expected to show.
  const std::vector<std::wstring> names = {L"報告.txt", L"data.bin", L"empty.dat"};
  std::vector<std::wstring> paths;
  for (const auto& n : names) {
    e2e::writeFile(folder + n, "x");
    paths.push_back(folder + n);
  }
  // Leftover default icons are removed first, so the check that five exist sees only what this run
  // wrote.
  const std::wstring programFolder = folderOf(kQav);
  for (const wchar_t* type : kIconTypes) DeleteFileW((programFolder + type + L".ico").c_str());

  // The close box path is a posted WM_SYSCOMMAND with SC_CLOSE, the message the title bar button
  // produces.
  const struct {
    const char* how;
    void (*close)(HWND dialog);
  } closings[] = {
      {"取消", [](HWND d) { wd::click(d, IDCANCEL); }},
      {"close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& c : closings) {
    SCOPED_TRACE(c.how);
    // Each way of closing gets a fresh qav process.
    QavRun run = openDialog(paths);
    ASSERT_TRUE(run.dialog);
    // The default name comes from the first file's stem with "_qav.qav" appended.
    EXPECT_EQ(run.text(IDC_CMB_NAME), L"報告_qav.qav");
    // The path box holds the files' folder with its trailing backslash.
    EXPECT_EQ(run.text(IDC_TXT_PATH), folder);
    EXPECT_EQ(items(run[IDC_LIST_FILES], false), names);
    EXPECT_EQ(run.text(IDC_LBL_COUNT), L"（共 3 個檔案）");
    EXPECT_TRUE(checked(run[IDC_OPT_QAV0]));
    EXPECT_TRUE(wd::isEnabled(run[IDC_OPT_QAV1]));
    EXPECT_FALSE(wd::isEnabled(run[IDC_OPT_QAV2])) << "no program to install";
    // None of the three files is a program, so the main program list is empty.
    EXPECT_TRUE(items(run[IDC_CMB_MAINPROGRAM], true).empty());
    EXPECT_FALSE(wd::isEnabled(run[IDC_FRAME_SELF]));
    EXPECT_FALSE(wd::isEnabled(run[IDC_FRAME_INSTALL]));
    EXPECT_EQ(focusOf(run.dialog), run[IDC_CMB_NAME]);
    EXPECT_EQ(iconFilesIn(programFolder).size(), 5u) << "the default icons while it is open";

    c.close(run.dialog);
    // Polls until the dialog handle is no longer a window.
    EXPECT_TRUE(wd::waitUntil([&] { return !IsWindow(run.dialog); }));
    run.settle();
    // The same number of entries as the files written means no archive appeared.
    EXPECT_EQ(e2e::namesIn(folder).size(), names.size()) << "something was written";
    // Label1 keeps its idle text, so no pack started.
    EXPECT_EQ(wd::text(wd::control(run.main, IDC_LABEL1)), L"處理情形：") << "a pack started";
    EXPECT_EQ(wd::text(wd::control(run.main, IDC_OUTPUT)), L"");
    // Polled, since the icons go some time after the dialog closes.
    EXPECT_TRUE(wd::waitUntil([&] { return iconFilesIn(programFolder).empty(); }));
    EXPECT_TRUE(run.qav.running()) << "the main window stays";
    closeMain(run);
  }
}

// The fields the choices imply, over a header as qav starts it.
qav::ArchiveHeader startHeader() { return qav::testdata::qavHeader(); }

// Compressing takes far longer than reading the files: the overall bar and
// Label2 follow the encoder as it works, instead of the files handed to it
// (which once left both bars full for the whole of the compression).
TEST(SetupDialog, CompressedPackShowsTheEncoderAtWork) {
  // Eight text files of about a megabyte each, so compressing takes long enough to sample the
  // progress several times.
  const std::wstring folder = e2e::freshFolder(kWork, L"compressing");
  // Exactly eight words, so three random bits pick one.
  const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\r\n",
                               "集裝 ",  "檔案 ", "壓縮 ",  "0123 "};
  std::vector<std::wstring> paths;
  // A linear congruential generator with a fixed seed of 7 makes the same files on every run; seed
  // >> 29 keeps the top three bits, an index from 0 to 7.
  uint32_t seed = 7;
  for (int f = 0; f < 8; ++f) {
    std::string text;
    // 1u << 20 is 1048576 bytes; the loop ends on a whole word, so each file is slightly larger.
    while (text.size() < (1u << 20)) {
      seed = seed * 1664525u + 1013904223u;
      text += words[seed >> 29];
    }
    paths.push_back(folder + L"part" + std::to_wstring(f) + L".txt");
    ASSERT_TRUE(e2e::writeFile(paths.back(), text));
  }
  QavRun run = openDialog(paths);
  ASSERT_TRUE(run.dialog);
  // The self-extracting kind is expected to turn compression on, which the next line asserts.
  run.press(IDC_OPT_QAV1);
  ASSERT_TRUE(checked(run[IDC_CHK_COMPRESS]));
  ASSERT_TRUE(wd::click(run.dialog, IDOK));
  EXPECT_TRUE(wd::waitWindowGone(run.dialog));

  const HWND label1 = wd::control(run.main, IDC_LABEL1);
  const HWND label2 = wd::control(run.main, IDC_LABEL2);
  const HWND bar = wd::control(run.main, IDC_PICTURE2);
  // Only distinct pairs are kept, so the same state polled many times counts once.
  std::vector<std::pair<std::wstring, int>> seen;  // Label2 and the overall bar, as they change
  bool shot = false;
  ASSERT_TRUE(wd::waitUntil(
      [&] {
        const std::pair<std::wstring, int> now{wd::text(label2),
                                               static_cast<int>(e2e::send(bar, PBM_GETPOS))};
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        // One screenshot mid-compression: the bar between 30 and 99 while Label2 shows the
        // compressing prefix.
        if (!shot && now.second >= 30 && now.second < 100 && now.first.starts_with(L"正在壓縮 "))
          shot = wd::saveWindowScreenshot(run.main, kShots + L"\\qav_compressing.png");
        // Stops when Label1 reports 8 files added; polled every 50 ms for up to five minutes.
        return wd::text(label1) == L"作業完成！共加入了 8 個檔案。";
      },
      std::chrono::minutes(5), wd::Millis{50}));
  // The window may have moved on between the sample and the check of Label1.
  const std::pair<std::wstring, int> end{wd::text(label2),
                                         static_cast<int>(e2e::send(bar, PBM_GETPOS))};
  // Adds the final state if it changed after the last sample.
  if (seen.back() != end) seen.push_back(end);
  // The bar must never go backwards, and at least 3 distinct samples must show partial progress
  // while Label2 names the compression.
  int moving = 0, last = 0;
  for (const auto& [caption, percent] : seen) {
    EXPECT_GE(percent, last) << wd::narrow(caption);
    last = percent;
    if (percent > 0 && percent < 100 && caption.starts_with(L"正在壓縮 ")) ++moving;
  }
  EXPECT_GE(moving, 3) << "the overall bar did not move with the encoder";
  // The end says the compression is done, not that it is still going on.
  EXPECT_EQ(seen.back(), std::make_pair(std::wstring(L"壓縮完成。"), 100));
  // Confirms that qav exits once its window is closed.
  closeMain(run);
}

TEST(SetupDialog, EachKindMakesTheContainerItsChoicesImply) {
  // All four cases pack the same three files from this folder.
  const std::wstring folder = e2e::freshFolder(kWork, L"kinds");
  // tool.exe carries several icons (it is a copy of qav.exe).
  ASSERT_TRUE(CopyFileW(kQav.c_str(), (folder + L"tool.exe").c_str(), FALSE));
  e2e::writeFile(folder + L"run.bat", "@echo off\r\n");
  e2e::writeFile(folder + L"readme.txt", "read me");
  const std::vector<std::wstring> names = {L"tool.exe", L"run.bat", L"readme.txt"};
  // The icon count of the copied program; the slider check below expects its last position to be
  // this count less one.
  const int toolIcons = iconsIn(folder + L"tool.exe");
  ASSERT_GE(toolIcons, 5);

  // A case fills choose after construction, since a lambda cannot be written inside the braces
  // here; expected starts from startHeader and sets only the fields the case changes.
  struct Case {
    const char* what;
    std::wstring output;  // file name in the folder
    void (*choose)(const QavRun&);
    qav::ArchiveHeader expected;
    std::wstring shot;
  };
  std::vector<Case> cases;
  {
    // A post command of spaces alone must leave expected's postCommand as startHeader has it.
    Case c{"plain archive", L"tool_qav.qav", nullptr, startHeader(), L"setup_kind0.png"};
    c.choose = [](const QavRun& r) { wd::setText(r[IDC_CMB_POSTCMD], L"   "); };
    cases.push_back(c);
  }
  {
    Case c{"self-extracting", L"tool_self.exe", nullptr, startHeader(), L"setup_kind1.png"};
    c.choose = [](const QavRun& r) {
      r.press(IDC_OPT_QAV1);
      // Index 1 of the post command list is run.bat, as the next check confirms.
      r.select(IDC_CMB_POSTCMD, 1);  // run.bat from the list
      r.settle();
      EXPECT_EQ(wd::text(r[IDC_CMB_POSTCMD]), L"run.bat");
    };
    // Kind 1 writes tool_self.exe.
    c.expected.outputKind = 1;
    c.expected.postCommand = u"run.bat";
    cases.push_back(c);
  }
  {
    Case c{"install package", L"tool_setup.exe", nullptr, startHeader(), L"setup_kind2.png"};
    c.choose = [](const QavRun& r) {
      r.press(IDC_OPT_QAV2);
      r.settle();
      EXPECT_TRUE(wd::isEnabled(r[IDC_TXT_INSTALLFOLDER]));
      // The default install folder text, shown because the stored install path was removed before
      // the dialog opened.
      EXPECT_EQ(r.text(IDC_TXT_INSTALLFOLDER), L"公司名稱\\產品名稱");
      // The shortcut name is built from the main program's stem.
      EXPECT_EQ(r.text(IDC_TXT_SHORTCUTNAME), L"tool的捷徑");
      EXPECT_EQ(items(r[IDC_CMB_ICON], true), std::vector<std::wstring>{L"tool.exe"});
      // With every control enabled, the tab order is the design order; a group
      // of options is one stop, at its selected option.
      std::vector<int> order;
      // Walks the tab order from the name box; the 40-step cap ends the loop if the cycle never
      // returns to its start.
      HWND at = r[IDC_CMB_NAME];
      do {
        order.push_back(GetDlgCtrlID(at));
        at = GetNextDlgTabItem(r.dialog, at, FALSE);
      } while (at && at != r[IDC_CMB_NAME] && order.size() < 40);
      EXPECT_EQ(order, (std::vector<int>{
                           IDC_CMB_NAME, IDC_CMD_BROWSE, IDC_OPT_QAV2, IDC_CHK_COMPRESS, IDC_LIST_FILES,
                           IDC_CMB_POSTCMD, IDC_OPT_PROGRAMFILES, IDC_TXT_INSTALLFOLDER,
                           IDC_CHK_STARTUP,
                           IDC_CHK_REGISTER, IDC_CHK_MENU, IDC_CHK_DESKTOP, IDC_CMB_MAINPROGRAM,
                           IDC_CMB_ICON, IDC_TXT_SHORTCUTNAME, IDC_HSL_ICON, IDOK, IDCANCEL}));
      // Only these controls change; the desktop and menu shortcut fields come out true without
      // being pressed.
      wd::setText(r[IDC_TXT_INSTALLFOLDER], L"Acme\\Tool");
      r.press(IDC_CHK_STARTUP);
      r.press(IDC_CHK_REGISTER);
      wd::setText(r[IDC_TXT_SHORTCUTNAME], L"我的工具");
      // Leading and trailing spaces are expected to be trimmed, giving "run.bat /q".
      wd::setText(r[IDC_CMB_POSTCMD], L"  run.bat /q ");
      r.scrollTo(SB_RIGHT);  // as far as the icons go
      r.settle();
      // The slider's last position is the icon count less one: with 5 icons, SB_RIGHT leaves it at
      // 4.
      EXPECT_EQ(e2e::send(r[IDC_HSL_ICON], SBM_GETPOS) + 1,
                iconsIn(folderOf(wd::text(r[IDC_TXT_PATH])) + L"tool.exe"));
      // Position 3 is what makes expected.shortcutIcon "tool.exe,3".
      r.scrollTo(SB_THUMBPOSITION, 3);
    };
    c.expected.outputKind = 2;
    c.expected.mainProgram = u"tool.exe";
    c.expected.installUnderProgramFiles = true;
    c.expected.startWithWindows = true;
    c.expected.desktopShortcut = true;
    c.expected.programsMenuShortcut = true;
    c.expected.installFolderName = u"Acme\\Tool";
    c.expected.shortcutName = u"我的工具";
    c.expected.shortcutIcon = u"tool.exe,3";
    c.expected.postCommand = u"run.bat /q";
    // The single press of the register box leaves this false.
    c.expected.registerComponents = false;
    cases.push_back(c);
  }
  {
    Case c{"install package into the current folder", L"tool_setup.exe", nullptr, startHeader(),
           L"setup_kind2_current_folder.png"};
    c.choose = [](const QavRun& r) {
      r.press(IDC_OPT_QAV2);
      // Picking run.bat, which has no icon of its own, puts the default entry before tool.exe.
      r.select(IDC_CMB_MAINPROGRAM, 1);  // run.bat: the default cmd icon first
      r.press(IDC_OPT_CURRENTFOLDER);
      r.settle();
      // Also sets the label to "1" for the first icon list entry.
      EXPECT_EQ(items(r[IDC_CMB_ICON], true),
                (std::vector<std::wstring>{L"預設圖示", L"tool.exe"}));
      EXPECT_EQ(r.text(IDC_LBL_ICONCOUNT), L"圖示：1");
      EXPECT_EQ(r.text(IDC_TXT_SHORTCUTNAME), L"run應用程式");
      // Installing beside the package disables the folder, startup and shortcut controls, and the
      // icon picture is hidden.
      for (int id : {IDC_TXT_INSTALLFOLDER, IDC_CHK_STARTUP, IDC_CHK_MENU, IDC_CHK_DESKTOP,
                     IDC_CMB_ICON, IDC_TXT_SHORTCUTNAME, IDC_LBL_ICONID})
        EXPECT_FALSE(wd::isEnabled(r[id])) << id;
      EXPECT_FALSE(wd::isVisible(r[IDC_PIC_ICON]));
      EXPECT_TRUE(wd::isEnabled(r[IDC_CHK_REGISTER]));
    };
    c.expected.outputKind = 2;
    c.expected.mainProgram = u"run.bat";
    // The folder text is stored even though this kind does not use it.
    c.expected.installFolderName = u"公司名稱\\產品名稱";
    c.expected.shortcutName = u"run應用程式";
    c.expected.registerComponents = true;
    cases.push_back(c);
  }

  const std::wstring programFolder = folderOf(kQav);
  // Each case clears the stored install path and its output file first; both install cases write
  // tool_setup.exe.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetInstallPath();
    DeleteFileW((folder + c.output).c_str());
    std::vector<std::wstring> paths;
    for (const auto& n : names) paths.push_back(folder + n);
    QavRun run = openDialog(paths);
    ASSERT_TRUE(run.dialog);
    c.choose(run);
    EXPECT_EQ(run.text(IDC_CMB_NAME), c.output);
    // Compression is on exactly for the two .exe kinds.
    EXPECT_EQ(checked(run[IDC_CHK_COMPRESS]), c.expected.outputKind != 0);
    run.screenshot(c.shot);
    ASSERT_TRUE(wd::click(run.dialog, IDOK));
    EXPECT_TRUE(wd::waitWindowGone(run.dialog));
    // 3 is the number of files handed to qav.
    ASSERT_TRUE(run.waitPacked(3)) << wd::narrow(wd::text(wd::control(run.main, IDC_LABEL1)));
    EXPECT_EQ(wd::text(wd::control(run.main, IDC_OUTPUT)), folder + c.output);

    auto header = headerOf(folder + c.output);
    ASSERT_TRUE(header) << "no archive in " << wd::narrow(folder + c.output);
    ASSERT_EQ(header->entries.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Wd(header->entries[i].name), names[i]);
    // Entries are copied from the read header after the names were checked one by one, so the
    // comparison below covers the remaining fields only.
    qav::ArchiveHeader expected = c.expected;
    expected.entries = header->entries;
    // "壓縮檔案" as the kind sets it: the two .exe kinds are compressed.
    expected.compressed = c.expected.outputKind != 0;
    // The equality gives no detail, so the streamed text prints each field that could differ.
    EXPECT_TRUE(*header == expected)
        << "kind " << header->outputKind << ", main '" << wd::narrow(Wd(header->mainProgram))
        << "', icon '" << wd::narrow(Wd(header->shortcutIcon)) << "', post '"
        << wd::narrow(Wd(header->postCommand)) << "', folder '"
        << wd::narrow(Wd(header->installFolderName)) << "', name '"
        << wd::narrow(Wd(header->shortcutName)) << "', flags " << header->installUnderProgramFiles
        << header->startWithWindows << header->desktopShortcut << header->programsMenuShortcut
        << header->registerComponents;
    // The install folder text is remembered at every confirmation.
    EXPECT_EQ(installPathSetting().value_or(L"(none)"),
              c.expected.outputKind == 2 ? Wd(c.expected.installFolderName)
                                         : std::wstring(L"公司名稱\\產品名稱"));
    // The default icons are gone once the dialog has been confirmed.
    EXPECT_TRUE(iconFilesIn(programFolder).empty());
    closeMain(run);
  }
}

TEST(SetupDialog, MissingFolderIsMadeOnlyWhenTheUserSaysYes) {
  // Two small files, so the pack reports 2 added.
  const std::wstring folder = e2e::freshFolder(kWork, L"missing");
  e2e::writeFile(folder + L"a.txt", "a");
  e2e::writeFile(folder + L"b.txt", "b");
  forgetInstallPath();
  QavRun run = openDialog({folder + L"a.txt", folder + L"b.txt"});
  ASSERT_TRUE(run.dialog);
  // A name with two folders in it that do not exist under the files' folder.
  ASSERT_TRUE(wd::setText(run[IDC_CMB_NAME], L"sub\\new\\x"));
  const std::wstring target = folder + L"sub\\new\\";

  // The same dialog is answered No and then Yes: after No it stays open, so the second OK asks
  // again.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "no" : "yes");
    ASSERT_TRUE(wd::click(run.dialog, IDOK));
    auto box = wd::waitForMessageBox(run.qav.pid(), L"系統訊息：");
    ASSERT_TRUE(box) << "no question; windows:\n" << wd::describeWindows();
    // The question quotes the full missing path with its trailing backslash.
    EXPECT_EQ(box->text, L"資料夾 " + target + L" 不存在。\r\n要建立資料夾嗎？");
    // Yes comes before No.
    EXPECT_EQ(box->buttons, (std::vector<int>{IDYES, IDNO}));
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, answer));
    if (answer == IDNO) {
      EXPECT_TRUE(wd::waitWindowGone(box->hwnd));
      run.settle();
      EXPECT_TRUE(wd::isVisible(run.dialog)) << "the dialog stays after No";
      EXPECT_FALSE(e2e::exists(folder + L"sub"));
      EXPECT_FALSE(installPathSetting()) << "nothing is stored after No";
      // After No the typed text has been split: the folders moved into the path box and the name
      // became "x" with "_qav.qav".
      EXPECT_EQ(run.text(IDC_TXT_PATH), target);
      EXPECT_EQ(run.text(IDC_CMB_NAME), L"x_qav.qav");
    }
  }
  // After Yes the dialog closes and the pack goes into the new folder.
  EXPECT_TRUE(wd::waitWindowGone(run.dialog));
  ASSERT_TRUE(run.waitPacked(2));
  auto header = headerOf(target + L"x_qav.qav");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->outputKind, 0);
  // The install path is stored only once the dialog is confirmed.
  EXPECT_TRUE(installPathSetting());
  closeMain(run);
}

TEST(SetupDialog, InstallFolderOutsideProgramFilesIsRefusedAndTheDialogStays) {
  // app.exe only has to carry a program's name for the install kind to be offered.
  const std::wstring folder = e2e::freshFolder(kWork, L"refused");
  e2e::writeFile(folder + L"app.exe", "not really a program");
  e2e::writeFile(folder + L"b.txt", "b");
  QavRun run = openDialog({folder + L"app.exe", folder + L"b.txt"});
  ASSERT_TRUE(run.dialog);
  // Kind 2 enables the install folder box.
  run.press(IDC_OPT_QAV2);
  // text is what is typed; named is the part the message must quote as the reason.
  const struct {
    std::wstring text, named;
  } cases[] = {
      {L"..\\Windows", L".."},
      {L"Acme\\..\\..\\x", L".."},
      {L"C:\\Windows", L":"},
      // Names the installer would refuse after the package was made.
      {L"\\", L"\\"},
      {L"Acme\\a<b", L"Acme\\a<b"},
      {L"Acme\\CON", L"Acme\\CON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.text));
    ASSERT_TRUE(wd::setText(run[IDC_TXT_INSTALLFOLDER], c.text));
    ASSERT_TRUE(wd::click(run.dialog, IDOK));
    auto box = wd::waitForMessageBox(run.qav.pid(), L"系統訊息：");
    ASSERT_TRUE(box) << wd::describeWindows();
    // The message quotes the whole text and also opens a quotation at the rejected part, e.g. ".."
    // for both parent folder cases.
    EXPECT_NE(box->text.find(L"「" + c.text + L"」"), std::wstring::npos) << wd::narrow(box->text);
    EXPECT_NE(box->text.find(L"「" + c.named), std::wstring::npos) << wd::narrow(box->text);
    // The message box is closed with OK.
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
    EXPECT_TRUE(wd::waitWindowGone(box->hwnd));
    run.settle();
    EXPECT_TRUE(wd::isVisible(run.dialog));
    // Focus goes back to the install folder box.
    EXPECT_EQ(focusOf(run.dialog), run[IDC_TXT_INSTALLFOLDER]);
  }
  // Still only the two input files: nothing was packed.
  EXPECT_EQ(e2e::namesIn(folder).size(), 2u);
  // Installing beside the package does not use the text: it is stored as is.
  run.press(IDC_OPT_CURRENTFOLDER);
  // The last rejected text is still in the box and is stored as it stands.
  ASSERT_TRUE(wd::click(run.dialog, IDOK));
  ASSERT_TRUE(run.waitPacked(2));
  // Kind 2 names the package after the first file's stem with "_setup.exe".
  auto header = headerOf(folder + L"app_setup.exe");
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->installUnderProgramFiles);
  EXPECT_EQ(header->installFolderName, u"Acme\\CON");
  closeMain(run);
  // The stored text would otherwise carry into later tests.
  forgetInstallPath();
}

TEST(SetupDialog, TypedCharactersAreFilteredAndPastedOnesAreNot) {
  const std::wstring folder = e2e::freshFolder(kWork, L"typing");
  e2e::writeFile(folder + L"app.exe", "x");
  e2e::writeFile(folder + L"b.txt", "b");
  QavRun run = openDialog({folder + L"app.exe", folder + L"b.txt"});
  ASSERT_TRUE(run.dialog);
  // Kind 2 enables the install folder and shortcut boxes.
  run.press(IDC_OPT_QAV2);
  run.settle();
  const struct {
    int id;
    std::wstring typed, kept;
  } cases[] = {
      {IDC_CMB_NAME, L"a:b:c/\"*?d\\e", L"a:bcd\\e"},
      {IDC_TXT_INSTALLFOLDER, L"x:/y\\z|", L"xy\\z"},
      {IDC_TXT_SHORTCUTNAME, L"p\\q:r;s", L"pqrs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each box starts empty, so the kept text is only what survived the typing.
    ASSERT_TRUE(wd::setText(run[c.id], L""));
    run.type(c.id, c.typed);
    EXPECT_EQ(run.text(c.id), c.kept);
    // Text that arrives other than by typing is not filtered.
    ASSERT_TRUE(wd::setText(run[c.id], L"p/a:s:t|e"));
    EXPECT_EQ(run.text(c.id), L"p/a:s:t|e");
  }
  // Enter in the name box moves to the selected kind instead of pressing
  // "確定"; leaving the box normalises its text.
  e2e::send(run.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(run[IDC_CMB_NAME]), TRUE);
  // Focus was placed in the name box before this text went in, as a user's own typing would have
  // it.
  ASSERT_TRUE(wd::setText(run[IDC_CMB_NAME], L"out\\y_qav.qav"));
  // The scan code goes in bits 16 to 23; the key-down lParam adds a repeat count of 1, and the
  // key-up adds the previous-state and transition bits as well.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(run[IDC_CMB_NAME], WM_KEYDOWN, VK_RETURN, scan | 1);
  PostMessageW(run[IDC_CMB_NAME], WM_KEYUP, VK_RETURN, scan | 0xC0000001);
  // Posted keys may still be queued behind a sent message: wait for their effect.
  EXPECT_TRUE(wd::waitUntil([&] { return focusOf(run.dialog) == run[IDC_OPT_QAV2]; }));
  // Kind 2 was the selected kind, so Enter sent focus there.
  run.settle();
  EXPECT_TRUE(wd::isVisible(run.dialog)) << "Enter confirmed the dialog";
  // Normalising moved "out\" into the path and renamed the file for kind 2: "y_qav.qav" becomes
  // "y_setup.exe".
  EXPECT_EQ(run.text(IDC_CMB_NAME), L"y_setup.exe");
  EXPECT_EQ(run.text(IDC_TXT_PATH), folder + L"out\\");
  // Cancelled, so nothing is packed.
  ASSERT_TRUE(wd::click(run.dialog, IDCANCEL));
  EXPECT_TRUE(wd::waitWindowGone(run.dialog));
  closeMain(run);
}

TEST(SetupDialog, BrowseOffersTheNameAndTakesTheChosenPath) {
  const std::wstring folder = e2e::freshFolder(kWork, L"browse");
  e2e::writeFile(folder + L"a.txt", "a");
  e2e::writeFile(folder + L"b.txt", "b");
  // The folder the save dialog picks; it has to exist before the dialog opens.
  CreateDirectoryW((folder + L"picked").c_str(), nullptr);
  QavRun run = openDialog({folder + L"a.txt", folder + L"b.txt"});
  ASSERT_TRUE(run.dialog);
  const struct {
    // Under kind 0 the chosen "first.bin" comes back as "first_qav.qav"; under kind 1
    // "second_qav.qav" comes back as "second_self.exe": the stem is kept and the kind's ending
    // applied.
    int kind;
    std::wstring filter, chosen, name;
  } cases[] = {
      {IDC_OPT_QAV0, L"合併檔案(*.QAV)", L"first.bin", L"first_qav.qav"},
      {IDC_OPT_QAV1, L"自解檔案(*.EXE)", L"second_qav.qav", L"second_self.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run.press(c.kind);
    // The name the save dialog must offer is what the name box held after the kind was chosen.
    const std::wstring offered = run.text(IDC_CMB_NAME);
    ASSERT_TRUE(wd::click(run.dialog, IDC_CMD_BROWSE));
    // The save dialog is found by its exact caption within this qav process.
    HWND save = wd::waitForWindow(
        {L"正要儲存檔案包，請選擇存放的位置。", wd::Match::Exact, L"#32770", run.qav.pid()});
    if (!save) wd::saveScreenshot(kShots + L"\\failed_setup_save_dialog.png");
    ASSERT_TRUE(save) << wd::describeWindows();
    HWND nameBox = nullptr, types = nullptr;
    // The name edit and the type combo are found by class and control id; either of two ids is
    // taken for the edit, provided it is visible.
    for (const wd::Control& ctl : wd::controls(save)) {
      if (ctl.className == L"Edit" && (ctl.id == 1148 || ctl.id == 1152) && ctl.visible)
        nameBox = ctl.hwnd;
      if (ctl.className == L"ComboBox" && ctl.id == 1136) types = ctl.hwnd;
    }
    ASSERT_TRUE(nameBox && types) << wd::describeControls(save);
    EXPECT_EQ(wd::text(nameBox), offered);
    EXPECT_EQ(wd::text(types), c.filter);
    // A full path is typed, so the folder the dialog returns comes from this text.
    ASSERT_TRUE(wd::setText(nameBox, folder + L"picked\\" + c.chosen));
    ASSERT_TRUE(wd::click(save, IDOK));
    EXPECT_TRUE(wd::waitWindowGone(save));
    // Polled, since the dialog updates its boxes after the save dialog has closed.
    EXPECT_TRUE(wd::waitUntil([&] { return run.text(IDC_CMB_NAME) == c.name; }))
        << wd::narrow(run.text(IDC_CMB_NAME));
    EXPECT_EQ(run.text(IDC_TXT_PATH), folder + L"picked\\");
  }
  // Cancelling the save dialog changes nothing.
  ASSERT_TRUE(wd::click(run.dialog, IDC_CMD_BROWSE));
  // A third opening of the save dialog, closed without a choice.
  HWND save = wd::waitForWindow(
      {L"正要儲存檔案包，請選擇存放的位置。", wd::Match::Exact, L"#32770", run.qav.pid()});
  ASSERT_TRUE(save);
  ASSERT_TRUE(wd::click(save, IDCANCEL));
  EXPECT_TRUE(wd::waitWindowGone(save));
  run.settle();
  // Still the name from the second case.
  EXPECT_EQ(run.text(IDC_CMB_NAME), L"second_self.exe");
  ASSERT_TRUE(wd::click(run.dialog, IDCANCEL));
  EXPECT_TRUE(wd::waitWindowGone(run.dialog));
  closeMain(run);
}

TEST(SetupDialog, DefaultIconsGoToTheUsersFolderWhenTheProgramFolderIsShut) {
  // A copy of qav whose folder has folders in the way of the icon files, as a
  // program folder the user may not write (wine run as root writes anything).
  const std::wstring shut = e2e::freshFolder(kWork, L"shut");
  // A copy of qav, so the default icons are written beside this copy rather than the built
  // program.
  const std::wstring program = shut + L"qav.exe";
  ASSERT_TRUE(CopyFileW(kQav.c_str(), program.c_str(), FALSE));
  // Folders named like the icon files stand where the files would go.
  for (const wchar_t* type : kIconTypes)
    ASSERT_TRUE(CreateDirectoryW((shut + type + L".ico").c_str(), nullptr));
  const std::wstring fallback = localAppDataQav();
  // Clears the fallback folder so the count below sees only this run.
  for (const wchar_t* type : kIconTypes) DeleteFileW((fallback + type + L".ico").c_str());
  const std::wstring folder = e2e::freshFolder(kWork, L"shut_files");
  e2e::writeFile(folder + L"go.cmd", "@echo go");
  e2e::writeFile(folder + L"b.txt", "b");

  QavRun run = openDialog({folder + L"go.cmd", folder + L"b.txt"}, program);
  ASSERT_TRUE(run.dialog);
  // With the program's folder blocked, all five icons appear in the user's local app data folder.
  EXPECT_EQ(iconFilesIn(fallback).size(), 5u);
  run.press(IDC_OPT_QAV2);
  run.settle();
  // go.cmd is the only candidate main program, and its default icon came from the fallback folder.
  EXPECT_EQ(run.text(IDC_LBL_ICONCOUNT), L"圖示：1") << "the default cmd icon was not found";
  run.screenshot(L"setup_default_icon.png");
  ASSERT_TRUE(wd::click(run.dialog, IDCANCEL));
  EXPECT_TRUE(wd::waitWindowGone(run.dialog));
  // The fallback icons are removed again when the dialog closes.
  EXPECT_TRUE(wd::waitUntil([&] { return iconFilesIn(fallback).empty(); }));
  // The blocking folders are left as they were.
  for (const wchar_t* type : kIconTypes) EXPECT_TRUE(e2e::isFolder(shut + type + L".ico"));
  closeMain(run);
}

}  // namespace

namespace {

// One folder handed over by SendTo: its whole tree is packed (parents first,
// each folder sorted, empty folders too, a name outside cp950), the list shows
// the files by relative path, and the archive goes beside the folder. The
// container read back by the core shows the tree. Restored by qav.exe, the
// tree comes back in the archive's own folder; a file already there moves
// aside as "(old-1)".
TEST(SetupDialog, FolderSentToPacksItsTreeAndRestoresIt) {
  // Where a user keeps a project: the README's picture of the tree comes from here.
  const std::wstring root = e2e::freshFolder(L"C:\\users\\mei", L"Projects");
  // The application folder the test hands to qav.
  const std::wstring app = root + L"記帳小幫手\\";
  // The empty name makes the application folder itself first, so every parent exists before its
  // children.
  for (const wchar_t* f : {L"", L"bin", L"bin\\sub", L"data", L"docs"})
    ASSERT_TRUE(CreateDirectoryW((app + f).c_str(), nullptr)) << wd::narrow(f);
  // Listed in the order the dialog's list and the archive are expected to give; readme.txt is
  // empty and the docs name has characters outside cp950.
  const std::vector<e2e::Item> files = {
      {L"bin\\sub\\deep.txt", "deep", {132000000000000001, 132100000000000002}},
      {L"bin\\tool.exe", e2e::bytes(70000, 3), {131000000000000003, 131100000000000004}},
      {L"docs\\\u00dcber caf\u00e9 說明.txt", "說明", {130000000000000005, 130100000000000006}},
      {L"readme.txt", "", {129000000000000007, 129100000000000008}},
  };
  for (const e2e::Item& f : files) {
    ASSERT_TRUE(e2e::writeFile(app + f.name, f.data));
    ASSERT_TRUE(e2e::setTimes(app + f.name, f.times));
  }

  forgetInstallPath();  // the picture shows what a first user sees
  // A single folder, as SendTo passes it.
  QavRun run = openDialog({root + L"記帳小幫手"});
  ASSERT_TRUE(run.dialog);
  std::vector<std::wstring> names;
  for (const e2e::Item& f : files) names.push_back(f.name);
  EXPECT_EQ(items(run[IDC_LIST_FILES], false), names);
  EXPECT_EQ(run.text(IDC_LBL_COUNT), L"（共 4 個檔案）");
  // The archive goes beside the folder, in its parent.
  EXPECT_EQ(run.text(IDC_TXT_PATH), root);
  EXPECT_EQ(run.text(IDC_CMB_NAME), L"記帳小幫手_qav.qav");
  // Only the program inside bin is offered as the main program.
  EXPECT_EQ(items(run[IDC_CMB_MAINPROGRAM], true), std::vector<std::wstring>{L"bin\\tool.exe"});
  run.settle();
  EXPECT_TRUE(wd::saveScreenshot(kShots + L"\\qav_tree.png"));
  ASSERT_TRUE(wd::click(run.dialog, IDOK));
  ASSERT_TRUE(run.waitPacked(4)) << wd::narrow(wd::text(wd::control(run.main, IDC_LABEL1)));
  closeMain(run);

  const std::wstring archive = root + L"記帳小幫手_qav.qav";
  auto header = headerOf(archive);
  ASSERT_TRUE(header) << "the core cannot read " << wd::narrow(archive);
  // The header marks the archive as holding a tree.
  EXPECT_TRUE(header->tree);
  struct Row {
    std::wstring name;
    bool folder;
    uint64_t size, write;
    bool operator==(const Row&) const = default;
  };
  // One row per entry, projected to the fields the test can predict.
  std::vector<Row> table;
  for (const qav::ArchiveEntry& e : header->entries)
    table.push_back({Wd(e.name), e.folder, e.size, e.writeTime});
  // Parents come before their contents and each folder is sorted; the empty data folder is still
  // an entry. Folder write times are not compared.
  const std::vector<Row> expected = {
      {L"bin", true, 0, 0},
      {L"bin\\sub", true, 0, 0},
      {files[0].name, false, 4, files[0].times.write},
      {files[1].name, false, 70000, files[1].times.write},
      {L"data", true, 0, 0},
      {L"docs", true, 0, 0},
      {files[2].name, false, files[2].data.size(), files[2].times.write},
      {files[3].name, false, 0, files[3].times.write},
  };
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(wd::narrow(expected[i].name));
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(table[i].folder, expected[i].folder);
    EXPECT_EQ(table[i].size, expected[i].size);
    if (!expected[i].folder) EXPECT_EQ(table[i].write, expected[i].write);
  }

  // Restored beside the archive, into a folder that already holds one of its files.
  const std::wstring target = root + L"記帳小幫手_qav\\";
  // The restore target is named after the archive's stem; it is made beforehand with a file of the
  // user's already at bin\tool.exe.
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((target + L"bin").c_str(), nullptr));
  ASSERT_TRUE(e2e::writeFile(target + L"bin\\tool.exe", "the user's own"));
  // Started on the archive alone, qav restores it and exits with no dialog.
  wd::Process restore = wd::Process::start(kQav, {archive});
  ASSERT_TRUE(restore.waitExit().has_value()) << "qav did not end; windows:\n"
                                              << wd::describeWindows();
  // Each file must come back with its contents and its write time.
  for (const e2e::Item& f : files) {
    SCOPED_TRACE(wd::narrow(f.name));
    auto t = e2e::fileTimes(target + f.name);
    ASSERT_TRUE(t) << "missing";
    EXPECT_EQ(t->write, f.times.write);
    EXPECT_TRUE(e2e::readFile(target + f.name) == f.data);
  }
  EXPECT_TRUE(e2e::isFolder(target + L"data"));
  EXPECT_TRUE(e2e::namesIn(target + L"data\\").empty());
  // The user's earlier file was moved aside with "(old-1)" before its stem.
  EXPECT_EQ(e2e::readFile(target + L"bin\\tool(old-1).exe"), "the user's own");
  // The restored files plus the one moved aside, nothing more.
  EXPECT_EQ(e2e::filesUnder(target).size(), files.size() + 1);
}

}  // namespace

// The whole way a user goes: files handed to qav, an install package chosen in
// the dialog, and that package run: it asks, installs under Program Files and
// makes its shortcuts.
TEST(SetupDialog, InstallPackageMadeInTheDialogInstalls) {
  // The whole path from the dialog to an installed package.
  const std::wstring folder = e2e::freshFolder(kWork, L"install");
  e2e::writeFile(folder + L"run.bat", "@echo off\r\n");
  e2e::writeFile(folder + L"說明.txt", "read me");
  // The install folder and both shortcut paths the package is expected to create.
  const std::wstring target = e2e::specialFolder(CSIDL_PROGRAM_FILES) + L"\\QavE2E\\Demo\\";
  const std::wstring desktopLink = e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\示範.lnk";
  const std::wstring menuLink = e2e::specialFolder(CSIDL_PROGRAMS) + L"\\示範.lnk";
  // Clears whatever an earlier run left, so the checks see only this install.
  for (const std::wstring& f : {target + L"run.bat", target + L"說明.txt", desktopLink, menuLink})
    DeleteFileW(f.c_str());

  QavRun run = openDialog({folder + L"run.bat", folder + L"說明.txt"});
  ASSERT_TRUE(run.dialog);
  run.press(IDC_OPT_QAV2);
  run.settle();
  ASSERT_TRUE(wd::setText(run[IDC_TXT_INSTALLFOLDER], L"QavE2E\\Demo"));
  ASSERT_TRUE(wd::setText(run[IDC_TXT_SHORTCUTNAME], L"示範"));
  // An empty post command.
  ASSERT_TRUE(wd::setText(run[IDC_CMB_POSTCMD], L""));
  run.settle();
  // Both shortcuts are expected to be on by default.
  ASSERT_TRUE(checked(run[IDC_CHK_DESKTOP]));
  ASSERT_TRUE(checked(run[IDC_CHK_MENU]));
  ASSERT_TRUE(wd::click(run.dialog, IDOK));
  // 2 is the number of files handed to qav.
  ASSERT_TRUE(run.waitPacked(2));
  closeMain(run);

  // The package is named after run.bat's stem with "_setup.exe".
  wd::Process setup = wd::Process::start(folder + L"run_setup.exe");
  ASSERT_TRUE(setup.started()) << wd::narrow(setup.error());
  // The package asks before installing; the question must name the program in square corner
  // brackets.
  auto question = wd::waitForMessageBox(setup.pid(), L"系統詢問");
  ASSERT_TRUE(question) << wd::describeWindows();
  EXPECT_NE(question->text.find(L"〔run〕"), std::wstring::npos) << wd::narrow(question->text);
  ASSERT_TRUE(wd::answerMessageBox(question->hwnd, IDYES));
  // The installer has 20 seconds to finish and must exit with 0.
  auto exitCode = setup.waitExit(wd::Millis(20000));
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);

  EXPECT_EQ(e2e::readFile(target + L"說明.txt"), "read me");
  EXPECT_EQ(e2e::readFile(target + L"run.bat"), "@echo off\r\n");
  // Both shortcuts point at the main program in the install folder.
  EXPECT_EQ(e2e::shortcutTarget(desktopLink), target + L"run.bat");
  EXPECT_EQ(e2e::shortcutTarget(menuLink), target + L"run.bat");
}

namespace {

// An application's folder as a developer has it (the program in "bin\", a
// component in "lib\", an empty "data\"), made into an install package in
// qav.exe's dialog and installed silently by the stub: the tree arrives whole,
// the component is registered where it lies, the shortcut starts the program
// in its own folder. The uninstaller then removes the install and keeps the
// file the user added in a sub-folder, with its folder.
TEST(SetupDialog, AppFolderInstallsAsATreeAndUninstallKeepsTheUsersFile) {
  // A fresh folder for the application tree and its install.
  const std::wstring work = e2e::freshFolder(kWork, L"apptree");
  const std::wstring app = work + L"Ledger\\";
  for (const wchar_t* f : {L"", L"bin", L"lib", L"data"})
    ASSERT_TRUE(CreateDirectoryW((app + f).c_str(), nullptr)) << wd::narrow(f);
  // The copied stub programs are expected to leave recorded.txt in bin when run and registered.txt
  // in lib when registered.
  ASSERT_TRUE(CopyFileW(wd::windowsPath(STUB_RECORDER).c_str(), (app + L"bin\\ledger.exe").c_str(),
                        FALSE));
  ASSERT_TRUE(CopyFileW(wd::windowsPath(STUB_REGTEST).c_str(), (app + L"lib\\regtest.dll").c_str(),
                        FALSE));
  ASSERT_TRUE(e2e::writeFile(app + L"readme.txt", "read me"));
  // The install goes here, passed on the command line, rather than under Program Files.
  const std::wstring installed = work + L"Installed Ledger\\";
  const std::wstring name = L"QAV 樹狀安裝";
  // A desktop shortcut from an earlier run is removed first.
  const std::wstring desktopLink = e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + name + L".lnk";
  DeleteFileW(desktopLink.c_str());

  QavRun run = openDialog({work + L"Ledger"});
  ASSERT_TRUE(run.dialog);
  run.press(IDC_OPT_QAV2);
  run.settle();
  // The only program in the tree is offered by its relative path.
  EXPECT_EQ(items(run[IDC_CMB_MAINPROGRAM], true), std::vector<std::wstring>{L"bin\\ledger.exe"});
  ASSERT_TRUE(wd::setText(run[IDC_TXT_INSTALLFOLDER], L"QavE2E\\Ledger"));
  ASSERT_TRUE(wd::setText(run[IDC_TXT_SHORTCUTNAME], name));
  ASSERT_TRUE(wd::setText(run[IDC_CMB_POSTCMD], L""));
  run.settle();
  // Component registration and the desktop shortcut are on by default for this tree.
  ASSERT_TRUE(checked(run[IDC_CHK_REGISTER]));
  ASSERT_TRUE(checked(run[IDC_CHK_DESKTOP]));
  ASSERT_TRUE(wd::click(run.dialog, IDOK));
  // 3 files: the program, the component and readme.txt; the empty data folder is not counted.
  ASSERT_TRUE(run.waitPacked(3)) << wd::narrow(wd::text(wd::control(run.main, IDC_LABEL1)));
  closeMain(run);
  const std::wstring package = work + L"Ledger_setup.exe";
  auto header = headerOf(package);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->mainProgram, u"bin\\ledger.exe");

  // /S with a /D= folder runs the package without questions; the checks expect the tree under that
  // folder.
  wd::Process setup = wd::Process::start(package, {L"/S", L"/D=" + installed});
  ASSERT_TRUE(setup.started()) << wd::narrow(setup.error());
  // The package must exit with 0 within 30 seconds.
  EXPECT_EQ(setup.waitExit(wd::Millis(30000)), 0u);
  EXPECT_TRUE(e2e::readFile(installed + L"readme.txt") == "read me");
  EXPECT_TRUE(e2e::exists(installed + L"bin\\ledger.exe"));
  EXPECT_TRUE(e2e::isFolder(installed + L"data"));
  // Polled, since registration can finish after the installer exits.
  EXPECT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"lib\\registered.txt"); }))
      << "the component in lib\\ was not registered";

  auto link = e2e::readShortcut(desktopLink);
  ASSERT_TRUE(link) << "no shortcut " << wd::narrow(desktopLink);
  EXPECT_EQ(link->target, installed + L"bin\\ledger.exe");
  // The working folder is the program's own bin folder.
  EXPECT_EQ(link->workDir, installed + L"bin\\");
  // Started the way the shortcut would start it, with its target and working folder.
  wd::Process program = wd::Process::start(link->target, {}, link->workDir);
  ASSERT_TRUE(program.started()) << wd::narrow(program.error());
  ASSERT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"bin\\recorded.txt"); }))
      << "the program did not start from its shortcut";
  program.waitExit();
  // What the program wrote is the program's, not the user's: gone before the uninstall.
  ASSERT_TRUE(DeleteFileW((installed + L"bin\\recorded.txt").c_str()));

  // A file of the user's in a folder the install made, which the uninstaller must keep.
  ASSERT_TRUE(e2e::writeFile(installed + L"data\\notes.txt", "the user's own"));
  // The uninstaller is written into the install folder.
  wd::Process uninstall = wd::Process::start(installed + L"解除安裝.exe", {L"/S"});
  ASSERT_TRUE(uninstall.started()) << wd::narrow(uninstall.error());
  EXPECT_EQ(uninstall.waitExit(wd::Millis(30000)), 0u);
  // Polled until bin is gone; on failure the first file still under the install folder is printed.
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed + L"bin"); }))
      << wd::narrow(e2e::filesUnder(installed).empty() ? L"" : e2e::filesUnder(installed)[0]);
  EXPECT_EQ(e2e::readFile(installed + L"data\\notes.txt"), "the user's own");
  // lib and readme.txt are removed with the install, and so is the desktop shortcut.
  EXPECT_FALSE(e2e::exists(installed + L"lib"));
  EXPECT_FALSE(e2e::exists(installed + L"readme.txt"));
  EXPECT_FALSE(e2e::exists(desktopLink));
}

}  // namespace

