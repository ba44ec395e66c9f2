/*
 * The update check window: a short timer starts the check, which reads the service address from an
 * .ini file beside the program and sends a version request over HTTP that a second timer polls
 * until it ends. finishCheck turns the answer into checkResult_, and report either offers the
 * download or shows the outcome, destroying a window that was checked silently. A download runs
 * through uDownloader, whose AcceptData callback decides whether the received file counts;
 * downloadEnded then starts the updater or points at the full package, and ends the process. While
 * the window is shown or downloading, the thread's other visible windows are disabled through
 * 其他表單.
 */
#include "frmVersionUpdate.h"

#include <commctrl.h>
#include <shellapi.h>

#include "codepage.h"
#include "folders_win.h"
#include "frmVersionUpdate_ids.h"
#include "http_client.h"
#include "mdlMain.h"
#include "process_win.h"
#include "program_copies_win.h"
#include "program_info_win.h"
#include "release_signature_win.h"
#include "settings_win.h"
#include "shell_win.h"
#include "start_cmdline.h"
#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "ubox_window.h"
#include "uDownloader.h"
#include "update_protocol.h"
#include "version.h"

namespace qav::app {
namespace {

constexpr wchar_t kClass[] = L"QAVVersionUpdate";
constexpr UINT_PTR kStartTimer = 1;  // the short pause before the check
constexpr UINT_PTR kPollTimer = 2;
// Passed as the answer's size limit to http_->start.
constexpr uint64_t kMaxAnswer = 64 * 1024;  // a version answer is a few lines
constexpr uint64_t kMaxAddressFile = 64 * 1024;
constexpr char16_t kProgramTitle[] = u"QAV集裝檔";
constexpr char16_t kDownloadCaption[] = u"下載檔案";
constexpr char16_t kAbortCaption[] = u"中斷";
constexpr char16_t kFullPackage[] = u"完整安裝版";
// Twips like kPlaces, turned into pixels by Scale::px in show.
constexpr int kClientWidth = 5760, kClientHeight = 2985;
// How long the other copies of qav get to close before an upgrade ends them.
constexpr DWORD kCloseGraceMs = 10000;

// A control id with its rectangle in twips, placed at the window's scale by layout.
struct Place {
  int id;
  win::TwipsRect r;
};
constexpr Place kPlaces[] = {
    {IDC_UPD_MSG, {840, 840, 4215, 1035}},    {IDC_UPD_DOWNLOADER, {720, 900, 4395, 1095}},
    {IDC_UPD_CHECK1, {600, 2280, 1995, 195}}, {IDC_UPD_DOWNLOAD, {2820, 2220, 1215, 375}},
    {IDC_UPD_OK, {4140, 2220, 1215, 375}},
};
constexpr int kTitleHeightTwips = 375;

const wchar_t* w(const std::u16string& s) { return win::W(s); }

// The module's folder, the run name and ".ini": for run name "qav", "<folder>\qav.ini".
std::u16string addressFilePath() {
  return win::moduleFolder() + u"\\" + program().runName + u".ini";
}

// 讀檔案入字串: the whole file from the code page; unreadable when it cannot
// be read, is larger than an address file can be, or is no valid text.
ServiceFile readAddressFile(const std::u16string& path) {
  ServiceFile f;
  HANDLE h = CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Open failed: exists still tells whether the path is there, so a file that is present but
  // cannot be opened differs from a missing one.
  if (h == INVALID_HANDLE_VALUE) {
    f.exists = GetFileAttributesW(w(path)) != INVALID_FILE_ATTRIBUTES;
    return f;
  }
  const win::ScopedHandle file(h);
  f.exists = true;
  LARGE_INTEGER size = {};
  std::string bytes;
  // A file over 64 KiB, or one whose size cannot be read, never sets readable.
  if (GetFileSizeEx(h, &size) && size.QuadPart <= static_cast<LONGLONG>(kMaxAddressFile)) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips ReadFile, since got stays 0 and equals the size; a short read or any NUL
    // byte leaves readable unset.
    if ((bytes.empty() || ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                                   nullptr)) &&
        got == bytes.size() && bytes.find('\0') == std::string::npos)
      f.readable = fromCodePage(bytes, f.text);
  }
  return f;
}

// 讀字串入檔案: the text in the code page, then CR LF, replacing the file.
void writeAddressFile(const std::u16string& path, const std::u16string& text) {
  // Deleted first, so text the code page cannot hold leaves no file at all rather than the old
  // one.
  DeleteFileW(w(path));
  std::string bytes;
  if (!toCodePage(text, bytes)) return;
  bytes += "\r\n";
  const win::ScopedHandle h(CreateFileW(w(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return;
  DWORD written = 0;
  WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The version resource of a file, read without running anything of it.
bool readFileVersion(const std::u16string& path, VersionInfo& info) {
  // Mapped as data, so none of the file's code runs.
  HMODULE m = LoadLibraryExW(w(path), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return false;
  bool ok = false;
  // Only the version resource with id 1 is read.
  if (HRSRC res = FindResourceW(m, MAKEINTRESOURCEW(1), RT_VERSION)) {
    HGLOBAL data = LoadResource(m, res);
    if (data) ok = parseVersionResource(LockResource(data), SizeofResource(m, res), info);
  }
  FreeLibrary(m);
  return ok;
}

// Up to n bytes from the start of the file; fewer if the file is shorter, empty if it cannot be
// opened.
std::string fileHead(const std::u16string& path, size_t n) {
  std::string head(n, '\0');
  const win::ScopedHandle h(
      CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return {};
  DWORD got = 0;
  ReadFile(h.get(), head.data(), static_cast<DWORD>(n), &got, nullptr);
  head.resize(got);
  return head;
}

}  // namespace

frm_工具_版本更新::frm_工具_版本更新()
    : downloader_(std::make_unique<uDownloader>()), http_(std::make_unique<HttpGet>()) {}

frm_工具_版本更新::~frm_工具_版本更新() = default;

void frm_工具_版本更新::show(HWND owner) {
  // A second call while the window exists creates nothing; a visible request shows the hidden
  // window of a silent check.
  if (hwnd()) {
    // Asked for visibly while a silent check runs: the same check shows itself.
    if (!hideMode) setVisible(true);
    SetForegroundWindow(hwnd());
    return;
  }
  owner_ = owner;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  registerClass(instance, kClass);
  theme_ = win::CurrentTheme();

  // The client area's size at the screen's DPI, centred over the owner.
  const win::Scale s{win::screenDpi()};
  const DWORD style = WS_POPUP | WS_DLGFRAME | WS_SYSMENU;
  RECT r = {0, 0, s.px(kClientWidth), s.px(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  RECT ownerRect = {};
  GetWindowRect(owner, &ownerRect);
  // Centring: with the owner spanning 100 to 900 and a width of 400, the left edge is (100 + 900 -
  // 400) / 2 = 300.
  const int width = r.right - r.left, height = r.bottom - r.top;
  const win::Placement at{(ownerRect.left + ownerRect.right - width) / 2,
                     (ownerRect.top + ownerRect.bottom - height) / 2, width, height};
  // If creation fails, no check starts.
  if (!createWindow(instance, kClass, myTitle, style, 0, owner, nullptr, at)) return;
  if (!hideMode) setVisible(true);
  startCheck();
}

bool frm_工具_版本更新::onSize(int, int) {
  // The raised look follows the window's size.
  win::RaiseForm(hwnd(), 6, 0);
  return true;
}

void frm_工具_版本更新::onDestroy() {
  // Both timers stop here, so no tick reaches a destroyed window.
  KillTimer(hwnd(), kStartTimer);
  KillTimer(hwnd(), kPollTimer);
}

// Esc on any control closes the window.
bool frm_工具_版本更新::onControlMessage(HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg != WM_KEYDOWN || wp != VK_ESCAPE) return false;
  PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  result = 0;
  return true;
}

bool frm_工具_版本更新::onInit() {
  HWND wnd = hwnd();
  HFONT font = uiFont();
  // Controls are made with zero size; layout places them afterwards.
  title_ = win::CreateThemedButton(wnd, IDC_UPD_TITLE, myTitle, 0, 0, 0, 0, u"cmd標題列", 0);
  msg_ = addControl(L"STATIC", IDC_UPD_MSG, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  check_ = addControl(L"BUTTON", IDC_UPD_CHECK1, u"啟動時偵測新版本",
                      WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
  download_ =
      win::CreateThemedButton(wnd, IDC_UPD_DOWNLOAD, kDownloadCaption, 0, 0, 0, 0, u"cmd下載");
  ok_ = win::CreateThemedButton(wnd, IDC_UPD_OK, u"確定", 0, 0, 0, 0, u"cmd確定");
  for (HWND b : {title_, download_, ok_})
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  downloader_->create(wnd, IDC_UPD_DOWNLOADER, theme_);
  for (HWND c : {check_, download_, ok_}) subclass(c);

  // Both buttons stay disabled until report decides what may be done.
  EnableWindow(download_, FALSE);
  EnableWindow(ok_, FALSE);
  // The box is ticked only when the stored setting is exactly "1".
  const bool autoDetect = win::GetProgramSetting(u"程式參數", u"AutoDetectVer", u"") == u"1";
  SendMessageW(check_, BM_SETCHECK, autoDetect ? BST_CHECKED : BST_UNCHECKED, 0);

  // The callbacks are set before any download can start; every end of a transfer goes through
  // downloadEnded.
  downloader_->AsyncReadError = [this](const std::u16string&) {
    downloadEnded(DownloadStatus::Error);
  };
  downloader_->AsyncReadComplete = [this](const AsyncProp& prop) { downloadEnded(prop.status); };
  downloader_->AcceptData = [this](const AsyncProp& prop) { return acceptRelease(prop); };
  layout();
  win::KeepOwnColours(downloader_->hwnd());
  win::RaiseForm(wnd, 6, 0);
  return true;
}

void frm_工具_版本更新::layout() {
  for (const Place& p : kPlaces) win::placeTwips(item(p.id), p.r, scale());
  RECT r;
  GetClientRect(hwnd(), &r);
  // The title bar spans the client width less a 9-pixel margin on each side.
  const int margin = 9;
  MoveWindow(title_, margin, margin, r.right - margin - margin, scale().px(kTitleHeightTwips),
             TRUE);
}

void frm_工具_版本更新::setVisible(bool visible) {
  // Nothing happens if the window is already in the asked state, so other windows are not disabled
  // twice.
  if (visible == static_cast<bool>(IsWindowVisible(hwnd()))) return;
  if (visible) {
    其他表單(false);
    ShowWindow(hwnd(), SW_SHOW);
    SetForegroundWindow(hwnd());
    SetFocus(check_);  // a control with the focus takes Esc
  } else {
    ShowWindow(hwnd(), SW_HIDE);
  }
}

// Enables or disables every visible window of this thread except this one; hidden windows are left
// as they are.
void frm_工具_版本更新::其他表單(bool enable) {
  struct Ctx {
    HWND self;
    bool enable;
  } ctx{hwnd(), enable};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND other, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        if (other != c->self && IsWindowVisible(other)) EnableWindow(other, c->enable);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
}

void frm_工具_版本更新::startCheck() {
  SetWindowTextW(msg_, L"正在檢視版本資訊.\r\n");
  // -2 marks a check in progress; report reads 1 as newer and 0 as current, any other value as no
  // information.
  checkResult_ = -2;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // The check itself runs on the first tick of this 500 ms timer.
  SetTimer(hwnd(), kStartTimer, 500, nullptr);
}

void frm_工具_版本更新::onTimer(UINT_PTR id) {
  if (id == kStartTimer) {
    // Killed at once, so the start work runs a single time.
    KillTimer(hwnd(), kStartTimer);
    const ProgramValues& p = program();
    versionNumber_ = versionNumberOf(p.major, p.minor, p.revision);
    ShowWindow(downloader_->hwnd(), SW_HIDE);
    ShowWindow(msg_, SW_SHOW);

    cZostr cipher;
    const std::u16string file = addressFilePath();
    ServiceAddress address = 讀取維護網址(readAddressFile(file), cipher);
    // The address reader may ask for the file to be rewritten; an empty rewrite is never written.
    if (address.rewriteFile && !address.rewrite.empty()) writeAddressFile(file, address.rewrite);
    serviceAddress_ = address.address;

    // The tick count modulo 10000 adds a value from 0 to 9999 to each request.
    const std::u16string request = versionRequest(
        serviceAddress_, p.runName, versionNumber_, static_cast<int>(GetTickCount64() % 10000));
    // A request that cannot start is reported at once, as no information.
    if (!http_->start(request, nullptr, kMaxAnswer)) {
      finishCheck();
      return;
    }
    SetTimer(hwnd(), kPollTimer, 50, nullptr);
  } else if (id == kPollTimer) {
    // Polled every 50 ms; only the end of the request stops the timer.
    if (http_->state() == HttpGet::State::Running) return;
    KillTimer(hwnd(), kPollTimer);
    finishCheck();
  }
}

void frm_工具_版本更新::finishCheck() {
  // The body is used only when the request finished as Done and converts from the code page;
  // otherwise it stays empty.
  http_->join();
  std::u16string body;
  if (http_->state() == HttpGet::State::Done && !fromCodePage(http_->body(), body)) body.clear();
  std::u16string src = serviceAddress_, verStr;
  // src starts as the service address and receives the release address; n is -1 when no version
  // was found.
  int32_t n = 取回新版本值(src, verStr, program().runName, body);
  // The release must come from the service's own server, by an address the
  // request can carry as it is.
  if (n != -1 && !sameServer(serviceAddress_, src)) n = -1;
  checkResult_ = checkResultFor(n, versionNumber_);
  newVersionText_ = n == -1 ? std::u16string() : verStr;
  downloadUrl_ = src;
  releaseSignature_ = parseVersionAnswer(body).sig;
  report();
}

void frm_工具_版本更新::report() {
  EnableWindow(ok_, TRUE);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // A newer version forces the window visible even after a silent start, and the OK button becomes
  // 取消.
  if (checkResult_ == 1) {
    hideMode = false;
    setVisible(true);
    SetWindowTextW(ok_, L"取消");
    editionLabel_ = editionLabelFor(downloadUrl_);
    const ProgramValues& p = program();
    std::u16string text = std::u16string(kProgramTitle) + u"（" + p.runName + u"）已有較新的〔" +
                          editionLabel_ + u"〕可下載使用。\r\n\r\n你目前的版本是 v " +
                          p.versionText + u"\r\n新版本的編號是 v " + newVersionText_ +
                          u"，現在要下載安裝嗎？\r\n";
    SetWindowTextW(msg_, w(text));
    EnableWindow(download_, TRUE);
    return;
  }
  SetWindowTextW(ok_, L"確定");
  SetWindowTextW(msg_, checkResult_ == 0 ? L"你的程式已經是最新版了。\r\n"
                                         : L"目前無法取得新版本的資訊。\r\n");
  EnableWindow(download_, FALSE);
  // A silent check with nothing to offer closes without showing anything.
  if (hideMode) {
    hideMode = false;
    DestroyWindow(hwnd());
  }
}

void frm_工具_版本更新::saveAutoDetect() {
  // Stored as "1" or "0", the form onInit reads back.
  const bool on = SendMessageW(check_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  win::SaveProgramSetting(u"程式參數", u"AutoDetectVer", on ? u"1" : u"0");
}

void frm_工具_版本更新::onCommand(int id, int code, HWND) {
  switch (id) {
    case IDC_UPD_TITLE:
      if (code == win::kThemedButtonMouseDown) win::DragWindowByButton(title_);
      break;
    case IDC_UPD_CHECK1:
      if (code == BN_CLICKED) {
        // Ticking the box turns a 取消 caption back to 確定 and stores the choice at once.
        SetWindowTextW(ok_, L"確定");
        saveAutoDetect();
      }
      break;
    case IDC_UPD_OK:
      if (code == BN_CLICKED) onClose();
      break;
    case IDC_UPD_DOWNLOAD:
      if (code == BN_CLICKED) downloadClicked();
      break;
  }
}

bool frm_工具_版本更新::onClose() {
  其他表單(true);
  saveAutoDetect();
  http_->cancel();
  downloader_->CancelAsyncRead();
  downloading_ = false;
  // The owner gets the foreground back only if it still exists.
  if (owner_ && IsWindow(owner_)) SetForegroundWindow(owner_);
  DestroyWindow(hwnd());
  return true;
}

void frm_工具_版本更新::downloadClicked() {
  // The download button toggles: during a transfer its caption is 中斷 and a click aborts it.
  if (downloading_) {
    // "中斷": break the transfer off and offer it again.
    其他表單(true);
    downloader_->CancelAsyncRead();
    downloading_ = false;
    SetWindowTextW(download_, w(kDownloadCaption));
    return;
  }
  SetWindowTextW(download_, w(kAbortCaption));
  ShowWindow(msg_, SW_HIDE);
  ShowWindow(downloader_->hwnd(), SW_SHOW);
  // A full package never replaces a Desktop file: it takes a free name.
  downloader_->m_NeverReplace = editionLabel_ == kFullPackage;
  if (editionLabel_ != kFullPackage) {
    // An upgrade goes to the Templates folder as "_new_<run name>.exe"; a full package goes to the
    // Desktop under the release's own file name.
    downloadTarget_ = win::GetSpecialFolder(u"Templates") + u"_new_" + program().runName + u".exe";
  } else {
    const std::u16string name = releaseFileName(downloadUrl_);
    downloadTarget_ = name.empty() ? std::u16string() : win::GetSpecialFolder(u"Desktop") + name;
  }
  // Other windows are disabled and downloading_ set before the target check, so the error path
  // below passes downloadEnded's guard and re-enables them.
  其他表單(false);
  downloading_ = true;
  if (downloadTarget_.empty() || downloadTarget_.front() == u'\\') {
    downloadEnded(DownloadStatus::Error);
    return;
  }
  // Cleared so that a refusal left over from an earlier attempt does not appear in this one's
  // message.
  refusal_.clear();
  downloader_->DownLoadFile(downloadUrl_, downloadTarget_);
}

bool frm_工具_版本更新::acceptRelease(const AsyncProp& prop) {
  TransferEnd end;
  end.received = prop.received;
  end.expected = prop.expected;
  end.lengthAnnounced = prop.lengthAnnounced;
  end.chunked = prop.chunked;
  // An incomplete transfer is refused before anything else is checked.
  if (!transferComplete(end)) return false;
  // Only a release the publisher signed counts; the received data is held
  // unwritable by anyone while its signature is checked.
  const SignatureCheck signature = win::checkReleaseSignature(prop.dataHandle, releaseSignature_);
  if (signature != SignatureCheck::Ok) {
    // Kept for downloadEnded, which adds it to the failure message.
    refusal_ = signatureMessage(signature);
    return false;
  }
  // And a Windows program; an upgrade must also be this product in the
  // announced version.
  VersionInfo info;
  // Only the first 4096 bytes decide whether the data looks like a program.
  const bool isProgram = looksLikeProgram(fileHead(prop.dataFile, 4096));
  const bool hasVersion = isProgram && readFileVersion(prop.dataFile, info);
  return checkRelease(end, isProgram, hasVersion, info, program().productName, newVersionText_,
                      editionLabel_ == kFullPackage) == ReleaseCheck::Ok;
}

void frm_工具_版本更新::downloadEnded(DownloadStatus outcome) {
  if (!downloading_) return;  // broken off by 中斷 or by closing: no message
  downloading_ = false;
  // Any outcome but Complete, including a refusal by acceptRelease, re-enables the other windows
  // and offers the download again.
  if (outcome != DownloadStatus::Complete) {
    其他表單(true);
    SetWindowTextW(download_, w(kDownloadCaption));
    uBox(hwnd()).MsgBox(refusal_.empty() ? u"下載失敗！" : u"下載失敗！" + refusal_, 0, u"系統訊息");
    return;
  }
  const std::u16string folder = win::moduleFolder() + u"\\";
  if (editionLabel_ != kFullPackage) {
    const std::u16string parameters =
        updaterArguments(program().runName + u".exe", newVersionText_, program().productName,
                         static_cast<int32_t>(theme_.base()), releaseSignature_);
    const std::u16string updater = folder + u"Start.exe";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC makes the call return only once the launch is done, before the process ends
    // below.
    info.fMask = SEE_MASK_NOASYNC;
    info.hwnd = hwnd();
    info.lpVerb = L"open";
    info.lpFile = w(updater);
    info.lpParameters = w(parameters);
    info.lpDirectory = w(folder);
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      // Without the updater the program must not end: the user keeps it.
      其他表單(true);
      SetWindowTextW(download_, w(kDownloadCaption));
      uBox(hwnd()).MsgBox(u"下載失敗！", 0, u"系統訊息");
      return;
    }
  } else {
    // The downloader's local name replaces the proposed one, since it may have taken a free name.
    downloadTarget_ = downloader_->m_LocalFileName;  // the free name it took
    // The part after the last backslash is the file name shown in the message.
    const std::u16string name = downloadTarget_.substr(downloadTarget_.rfind(u'\\') + 1);
    uBox(hwnd()).MsgBox(u"安裝檔〔" + name + u"〕已下載至桌面，可以進行安裝了！", 16, u"系統訊息");
    win::ShowInExplorer(hwnd(), downloadTarget_);
  }
  if (beforeExit) beforeExit();
  // Only an upgrade replaces the program file: then the other copies of this
  // very file close first (a pack or restore in progress stops and cleans up).
  if (editionLabel_ != kFullPackage) win::closeOtherCopies(kCloseGraceMs);
  // Both successful paths end the program here; only a failed start of the updater keeps it
  // running.
  ExitProcess(0);
}

}  // namespace qav::app
