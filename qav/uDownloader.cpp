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
constexpr uint64_t kMaxRelease = 256ull << 20;  // no release of ours comes near it
constexpr int kLabel1 = 1, kBar = 2, kLabel2 = 3;

// Twips: left, top, width, height of the children (the bar and labels are
// stretched to the control's width on every resize).
constexpr int kTwips[3][4] = {{120, 120, 4335, 195}, {60, 420, 4455, 255}, {120, 750, 4335, 195}};

int px(HWND wnd, int twips) {
  HDC dc = GetDC(wnd);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(wnd, dc);
  return MulDiv(twips, dpi > 0 ? dpi : 96, 1440);
}

}  // namespace

LRESULT CALLBACK downloaderProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<uDownloader*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<uDownloader*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->wnd_ = wnd;
  }
  if (!self) return DefWindowProcW(wnd, msg, wp, lp);
  return self->handle(msg, wp, lp);
}

uDownloader::uDownloader() : http_(std::make_unique<HttpGet>()) {}

uDownloader::~uDownloader() {
  CancelAsyncRead();
  if (backBrush_) DeleteObject(backBrush_);
  if (font_) DeleteObject(font_);
}

HWND uDownloader::create(HWND parent, int id, const Theme& theme) {
  theme_ = theme;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = downloaderProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  backBrush_ = CreateSolidBrush(theme_.ThemePalette[32]);
  CreateWindowExW(0, kClass, L"", WS_CHILD, 0, 0, 0, 0, parent,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  if (!wnd_) return nullptr;
  font_ = CreateFontW(-px(wnd_, 180), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                      L"新細明體");
  auto child = [&](const wchar_t* cls, int childId, DWORD style) {
    HWND c = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, wnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(childId)), instance,
                             nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return c;
  };
  label1_ = child(L"STATIC", kLabel1, SS_LEFT | SS_NOPREFIX);
  bar_ = child(L"STATIC", kBar, SS_OWNERDRAW);
  label2_ = child(L"STATIC", kLabel2, SS_LEFT | SS_NOPREFIX);
  DrawProgress(0);
  SetWindowTextW(label1_, L"");
  SetWindowTextW(label2_, L"");
  return wnd_;
}

LRESULT uDownloader::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      onSize();
      return 0;
    case WM_TIMER:
      if (wp == kPollTimer) onTimer();
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(wnd_, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, backBrush_);
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkColor(dc, theme_.ThemePalette[32]);
      SetTextColor(dc, theme_.ThemeLabelText);
      return reinterpret_cast<LRESULT>(backBrush_);
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->hwndItem == bar_) paintBar(di->hDC);
      return TRUE;
    }
    case WM_DESTROY:
      CancelAsyncRead();
      wnd_ = nullptr;
      return 0;
  }
  return DefWindowProcW(wnd_, msg, wp, lp);
}

void uDownloader::onSize() {
  RECT r;
  GetClientRect(wnd_, &r);
  const int width = r.right;
  HWND kids[3] = {label1_, bar_, label2_};
  for (int i = 0; i < 3; ++i)
    MoveWindow(kids[i], 0, px(wnd_, kTwips[i][1]), width, px(wnd_, kTwips[i][3]), TRUE);
}

int uDownloader::DrawProgress(double p) {
  percent_ = p;
  if (bar_) {
    InvalidateRect(bar_, nullptr, FALSE);
    UpdateWindow(bar_);
  }
  win::pumpMessages();
  return static_cast<int>(p + (p < 0 ? -0.5 : 0.5));
}

void uDownloader::paintBar(HDC dc) {
  RECT r;
  GetClientRect(bar_, &r);
  // Background ThemeStripText, fill ThemeFieldText; the text takes whichever
  // of the two it does not stand on.
  const COLORREF back = theme_.ThemeStripText, fill = theme_.ThemeFieldText;
  double p = percent_ < 0 ? 0 : percent_ > 100 ? 100 : percent_;
  const int x = static_cast<int>(r.right * p / 100);
  HBRUSH b = CreateSolidBrush(back);
  FillRect(dc, &r, b);
  DeleteObject(b);
  RECT done = {0, 0, x, r.bottom};
  HBRUSH f = CreateSolidBrush(fill);
  FillRect(dc, &done, f);
  DeleteObject(f);
  const std::u16string text = percentText(percent_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size = {};
  GetTextExtentPoint32W(dc, win::W(text), static_cast<int>(text.size()), &size);
  const int left = (r.right - size.cx) / 2;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, x < left ? fill : back);
  TextOutW(dc, left, px(bar_, 10), win::W(text), static_cast<int>(text.size()));
  SelectObject(dc, old);
}

bool uDownloader::busy() const { return tempFile_ != nullptr; }

void uDownloader::DownLoadFile(const std::u16string& target, const std::u16string& localName) {
  CancelAsyncRead();
  SetWindowTextW(label1_, L"正在下載檔案.....");
  SetWindowTextW(label2_, L"");
  DrawProgress(0);
  m_LocalFileName = localName;
  m_RemoteFileName = target;
  lastReceived_ = UINT64_MAX;
  ++transfer_;

  wchar_t folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"qav", 0, path)) {
    fail(u"下載被中斷！");
    return;
  }
  tempPath_ = win::fromW(path);
  // Nobody else may open the data while we hold it: what is checked at the
  // end is what is copied.
  tempFile_ = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (tempFile_ == INVALID_HANDLE_VALUE) {
    tempFile_ = nullptr;
    DeleteFileW(path);
    fail(u"下載被中斷！");
    return;
  }
  if (!http_->start(target, tempFile_, kMaxRelease)) {
    fail(u"下載被中斷！");
    return;
  }
  SetTimer(wnd_, kPollTimer, kPollMs, nullptr);
}

void uDownloader::CancelAsyncRead() {
  ++transfer_;
  if (wnd_) KillTimer(wnd_, kPollTimer);
  http_->cancel();
  http_->join();
  removeTemp();
}

void uDownloader::removeTemp() {
  if (tempFile_) {
    CloseHandle(tempFile_);
    tempFile_ = nullptr;
  }
  if (!tempPath_.empty()) {
    DeleteFileW(win::W(tempPath_));
    tempPath_.clear();
  }
}

void uDownloader::onTimer() {
  if (!tempFile_) {
    KillTimer(wnd_, kPollTimer);
    return;
  }
  AsyncProp prop;
  prop.dataFile = tempPath_;
  prop.received = http_->received();
  prop.expected = http_->expected();
  switch (http_->state()) {
    case HttpGet::State::Running:
      if (prop.received == lastReceived_) return;
      lastReceived_ = prop.received;
      prop.status = 5;
      if (AsyncReadProgress) AsyncReadProgress(prop);
      // Without an announced length the bar stays where it is.
      if (prop.expected) DrawProgress(static_cast<double>(prop.received) / prop.expected * 95);
      SetWindowTextW(label2_, win::W(decimal(static_cast<int64_t>(prop.received)) + u" / " +
                                     decimal(static_cast<int64_t>(prop.expected)) + u" Bytes"));
      return;
    case HttpGet::State::Done:
      KillTimer(wnd_, kPollTimer);
      finish();
      return;
    default:
      KillTimer(wnd_, kPollTimer);
      fail(u"下載被中斷！");
      return;
  }
}

namespace {

// Copies the whole of `from` (from its start) into `to`, a file just created.
bool copyData(HANDLE from, HANDLE to) {
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(from, zero, nullptr, FILE_BEGIN)) return false;
  std::string buffer(512 * 1024, '\0');
  for (;;) {
    DWORD got = 0, written = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
    if (got == 0) return FlushFileBuffers(to) != 0;
    if (!WriteFile(to, buffer.data(), got, &written, nullptr) || written != got) return false;
  }
}

// A file of our own: never an existing one, nor through a link lying there.
HANDLE createNew(const std::u16string& path) {
  return CreateFileW(win::W(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

// The data under its local name. Never replacing: the first free numbered
// name. Replacing (the hand-over file of an upgrade): written under a free
// name beside it, then renamed over it in one step.
bool uDownloader::placeData(HANDLE data, std::u16string& placed) {
  const std::u16string first = m_NeverReplace ? m_LocalFileName : m_LocalFileName + u".part";
  for (int n = 1; n < 100; ++n) {
    const std::u16string name = numberedName(first, n);
    HANDLE out = createNew(name);
    if (out == INVALID_HANDLE_VALUE) {
      if (taken(GetLastError())) continue;
      return false;
    }
    const bool copied = copyData(data, out);
    CloseHandle(out);
    if (copied && !m_NeverReplace &&
        !MoveFileExW(win::W(name), win::W(m_LocalFileName), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(win::W(name));
      return false;
    }
    if (!copied) {
      DeleteFileW(win::W(name));
      return false;
    }
    placed = m_NeverReplace ? name : m_LocalFileName;
    return true;
  }
  return false;
}

void uDownloader::finish() {
  // This transfer's data leaves the members: a 中斷 or a new download while
  // we yield below neither closes it nor has its own file closed by us.
  const unsigned mine = transfer_;
  HANDLE data = tempFile_;
  const std::u16string dataPath = tempPath_;
  tempFile_ = nullptr;
  tempPath_.clear();
  const auto discard = [&] {
    CloseHandle(data);
    DeleteFileW(win::W(dataPath));
  };

  AsyncProp prop;
  prop.received = http_->received();
  prop.expected = http_->expected();
  prop.lengthAnnounced = http_->lengthAnnounced();
  prop.chunked = http_->chunked();
  prop.status = 6;
  SetWindowTextW(label2_, L"正在複製檔案....");
  win::pumpMessages();
  if (transfer_ != mine) {  // broken off or overtaken meanwhile: no event
    discard();
    return;
  }
  std::u16string placed;
  bool ok = FlushFileBuffers(data) && placeData(data, placed);
  if (ok && AcceptData) {
    prop.dataFile = placed;
    prop.dataHandle = data;
    ok = AcceptData(prop);
    prop.dataHandle = nullptr;
    if (!ok) DeleteFileW(win::W(placed));
  }
  discard();
  if (!ok) {
    fail(u"下載階段發生錯誤！");
    return;
  }
  m_LocalFileName = placed;
  prop.dataFile = placed;
  SetWindowTextW(label2_, L"完成！");
  DrawProgress(prop.expected ? static_cast<double>(prop.received) / prop.expected * 100 : 100);
  if (transfer_ != mine) return;
  if (AsyncReadComplete) AsyncReadComplete(prop);
}

void uDownloader::fail(const std::u16string& message) {
  removeTemp();
  if (AsyncReadError) AsyncReadError(message);
}

}  // namespace qav::app
