/*
 * Implements the download control. DownLoadFile() opens a temporary file and hands it to an
 * HttpGet. A 100 ms timer then polls the transfer: it raises AsyncReadProgress while bytes arrive,
 * calls finish() when the transfer is Done, and calls fail() on any other end state. finish()
 * flushes and closes the temporary file, asks AcceptData, and copies the data to m_LocalFileName.
 * An open tempFile_ marks a running transfer, and every path out of one deletes the temporary
 * file.
 */
#include "uDownloader.h"

#include "http_client.h"
#include "process_win.h"
#include "text_win.h"
#include "update_protocol.h"
#include "version.h"

namespace qav::app {
namespace {

constexpr wchar_t kClass[] = L"QAVDownloader";
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 100;
// The size limit passed to HttpGet. A larger body ends the transfer as failed.
constexpr uint64_t kMaxRelease = 256ull << 20;  // no release of ours comes near it
constexpr int kLabel1 = 1, kBar = 2, kLabel2 = 3;

// The children in twips (the bar and labels are stretched to the control's
// width on every resize).
constexpr win::TwipsRect kChildren[3] = {
    {120, 120, 4335, 195}, {60, 420, 4455, 255}, {120, 750, 4335, 195}};

}  // namespace

// http_ exists from construction onward, so CancelAsyncRead() in the destructor can always call
// it.
uDownloader::uDownloader() : http_(std::make_unique<HttpGet>()) {}

uDownloader::~uDownloader() { CancelAsyncRead(); }

HWND uDownloader::create(HWND parent, int id, const Theme& theme) {
  theme_ = theme;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  registerClass(instance, kClass);
  backBrush_.reset(CreateSolidBrush(theme_.base()));
  // Created without WS_VISIBLE, so the control stays hidden until its parent shows it.
  return createWindow(instance, kClass, u"", WS_CHILD, 0, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

bool uDownloader::onInit() {
  label1_ = addControl(L"STATIC", kLabel1, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  bar_ = addControl(L"STATIC", kBar, u"", WS_VISIBLE | SS_OWNERDRAW);
  label2_ = addControl(L"STATIC", kLabel2, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  DrawProgress(0);
  return true;
}

bool uDownloader::onEraseBackground(HDC dc) {
  RECT r;
  GetClientRect(hwnd(), &r);
  FillRect(dc, &r, backBrush_);
  return true;
}

HBRUSH uDownloader::onCtlColor(UINT msg, HDC dc, HWND) {
  if (msg != WM_CTLCOLORSTATIC) return nullptr;
  SetBkColor(dc, theme_.base());
  SetTextColor(dc, theme_.ThemeLabelText);
  return backBrush_;
}

bool uDownloader::onDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.hwndItem != bar_) return false;
  paintBar(item.hDC);
  return true;
}

// Only the top and height of kChildren are used. Each child starts at x 0 and takes the control's
// full width.
bool uDownloader::onSize(int width, int) {
  const HWND kids[3] = {label1_, bar_, label2_};
  for (int i = 0; i < 3; ++i)
    MoveWindow(kids[i], 0, scale().px(kChildren[i].top), width, scale().px(kChildren[i].height),
               TRUE);
  return true;
}

int uDownloader::DrawProgress(double p) {
  percent_ = p;
  if (bar_) {
    InvalidateRect(bar_, nullptr, FALSE);
    UpdateWindow(bar_);
  }
  win::pumpMessages();
  // Rounds half away from zero: 47.5 gives 48 and -2.5 gives -3. The message pump before it lets
  // the bar repaint even when called outside the message loop.
  return static_cast<int>(p + (p < 0 ? -0.5 : 0.5));
}

void uDownloader::paintBar(HDC dc) {
  RECT r;
  GetClientRect(bar_, &r);
  // Background ThemeStripText, fill ThemeFieldText; the text takes whichever
  // of the two it does not stand on.
  const COLORREF back = theme_.ThemeStripText, fill = theme_.ThemeFieldText;
  win::drawTextBar(dc, r, percent_, {back, fill, fill, back}, percentText(percent_), uiFont(),
                   scale().px(10));
}

// True from a successful file open in DownLoadFile() until finish(), fail() or CancelAsyncRead()
// closes the file.
bool uDownloader::busy() const { return static_cast<bool>(tempFile_); }

void uDownloader::DownLoadFile(const std::u16string& target, const std::u16string& localName) {
  // Ends any earlier transfer and deletes its temporary file without raising an event.
  CancelAsyncRead();
  SetWindowTextW(label1_, L"正在下載檔案.....");
  SetWindowTextW(label2_, L"");
  DrawProgress(0);
  m_LocalFileName = localName;
  m_RemoteFileName = target;
  // No byte count can equal this, so the first poll always reports, even at 0 bytes.
  lastReceived_ = UINT64_MAX;

  wchar_t folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
  // With 0 as the unique number, GetTempFileNameW creates the empty file itself. That is why a
  // failed open below still deletes the path.
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"qav", 0, path)) {
    fail(u"下載被中斷！");
    return;
  }
  tempPath_ = win::fromW(path);
  tempFile_.reset(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (!tempFile_) {
    DeleteFileW(path);
    fail(u"下載被中斷！");
    return;
  }
  // HttpGet writes into this handle from its worker thread, so the handle must stay open until the
  // transfer has ended.
  if (!http_->start(target, tempFile_.get(), kMaxRelease)) {
    fail(u"下載被中斷！");
    return;
  }
  SetTimer(hwnd(), kPollTimer, kPollMs, nullptr);
}

// The order matters. The timer goes first so no poll runs meanwhile, then the cancel and the join,
// so the worker has stopped writing before the file is closed and deleted.
void uDownloader::CancelAsyncRead() {
  if (hwnd()) KillTimer(hwnd(), kPollTimer);
  http_->cancel();
  http_->join();
  removeTemp();
}

void uDownloader::removeTemp() {
  tempFile_.reset();
  if (!tempPath_.empty()) {
    DeleteFileW(win::W(tempPath_));
    tempPath_.clear();
  }
}

void uDownloader::onTimer(UINT_PTR id) {
  if (id != kPollTimer) return;
  // A poll that arrives after the transfer has ended stops its timer and reports nothing.
  if (!tempFile_) {
    KillTimer(hwnd(), kPollTimer);
    return;
  }
  AsyncProp prop;
  prop.dataFile = tempPath_;
  prop.received = http_->received();
  prop.expected = http_->expected();
  switch (http_->state()) {
    case HttpGet::State::Running:
      // No new bytes since the last poll means no event and no redraw.
      if (prop.received == lastReceived_) return;
      lastReceived_ = prop.received;
      prop.status = DownloadStatus::Receiving;
      if (AsyncReadProgress) AsyncReadProgress(prop);
      // Without an announced length the bar stays where it is.
      if (prop.expected) DrawProgress(static_cast<double>(prop.received) / prop.expected * 95);
      showCounts(prop);
      return;
    case HttpGet::State::Done:
      KillTimer(hwnd(), kPollTimer);
      finish();
      return;
    // Failed, Cancelled and Idle all end up here as one interrupted download.
    default:
      KillTimer(hwnd(), kPollTimer);
      fail(u"下載被中斷！");
      return;
  }
}

void uDownloader::showCounts(const AsyncProp& prop) {
  SetWindowTextW(label2_, win::W(decimal(static_cast<int64_t>(prop.received)) + u" / " +
                                 decimal(static_cast<int64_t>(prop.expected)) + u" Bytes"));
}

void uDownloader::finish() {
  AsyncProp prop;
  prop.dataFile = tempPath_;
  prop.received = http_->received();
  prop.expected = http_->expected();
  prop.status = DownloadStatus::Complete;
  showCounts(prop);
  SetWindowTextW(label2_, L"正在複製檔案....");
  win::pumpMessages();
  // Flushed and closed before the copy, so CopyFileW reads the complete data, and AcceptData can
  // open the file named in prop.dataFile.
  const bool flushed = FlushFileBuffers(tempFile_.get()) != 0;
  tempFile_.reset();
  if (!flushed || (AcceptData && !AcceptData(prop)) ||
      !CopyFileW(win::W(tempPath_), win::W(m_LocalFileName), FALSE)) {
    // A rejected transfer or a failed copy removes whatever part of the local file was written.
    DeleteFileW(win::W(m_LocalFileName));
    fail(u"下載階段發生錯誤！");
    return;
  }
  removeTemp();
  SetWindowTextW(label2_, L"完成！");
  // With no announced length the bar shows 100.
  DrawProgress(prop.expected ? static_cast<double>(prop.received) / prop.expected * 100 : 100);
  if (AsyncReadComplete) AsyncReadComplete(prop);
}

void uDownloader::fail(const std::u16string& message) {
  // The temporary file is gone before the error event runs, so the handler may start a new
  // download right away.
  removeTemp();
  if (AsyncReadError) AsyncReadError(message);
}

}  // namespace qav::app
