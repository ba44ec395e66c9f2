/*
 * Builds and runs the stub's single window. createWindow fills `look` (DPI, fonts, brush, icon)
 * before it creates the window, because the controls and WM_PAINT read it. The controls are then
 * laid out from kPlaces in twips, and the run is posted as a message. The run executes install()
 * inside the window procedure with run.working set, so WM_CLOSE meanwhile only sets run.cancelled.
 * When install() returns, the window destroys itself and WM_DESTROY ends the message loop. item,
 * setText, status and failure all go through run.wnd, so they need createWindow to have succeeded.
 */
#include "window.h"

#include "bars.h"
#include "log.h"
#include "process_win.h"
#include "resource.h"
#include "stub.h"
#include "text_win.h"
#include "window_win.h"

namespace qavstub {
namespace {

using qav::win::W;

constexpr wchar_t kClassName[] = L"QAVStubWindow";
// Posted once the window is shown: the whole run happens in its handler.
constexpr UINT kRunMessage = WM_APP + 1;

// Client area 6000 x 3165 twips; controls placed in twips and scaled to the
// screen's resolution (15 twips a pixel at 96 dpi).
constexpr int kClientWidthTwips = 6000;
// At 96 dpi the client area is 6000 / 15 = 400 by 3165 / 15 = 211 pixels.
constexpr int kClientHeightTwips = 3165;
constexpr int kBannerWidthPx = 405;  // at 96 dpi
constexpr int kBannerHeightPx = 50;

constexpr COLORREF kMsg2Back = RGB(192, 192, 255);
constexpr COLORREF kStatusText = RGB(255, 0, 0);

// Edges and sizes are in twips. A null cls makes createControls build a bar with createBar instead
// of a window of that class.
struct Place {
  int id;
  const wchar_t* cls;
  const wchar_t* text;
  int left, top, width, height;
};

constexpr Place kPlaces[] = {
    {IDC_LABEL4, L"STATIC", L"應用程式安裝工具", 4140, 525, 1635, 195},
    {IDC_MSG1, L"STATIC", L"正在安裝：", 240, 900, 5355, 195},
    {IDC_LABEL2, L"STATIC", L"到資料夾：", 240, 1200, 915, 195},
    {IDC_MSG2, L"STATIC", L"", 1200, 1200, 4515, 375},
    {IDC_PICTURE1, nullptr, L"", 240, 1740, 5535, 195},  // a bar
    {IDC_PICTURE2, nullptr, L"", 240, 1980, 5535, 195},  // a bar
    {IDC_LABEL1, L"STATIC", L"", 300, 2340, 5355, 255},
    {IDC_LABEL3, L"STATIC", L"zo7.qav@example.com", 2820, 2880, 2895, 195},
};

// Filled once by createWindow and read afterwards by painting, colouring and control creation.
struct Look {
  qav::win::Scale scale;  // twips and 96-DPI pixels at the screen's DPI
  HFONT font = nullptr, bannerFont = nullptr;
  HBRUSH msg2Brush = nullptr;
  HICON icon = nullptr;
};
Look look;

int px(int pixels) { return look.scale.px96(pixels); }

void paintBanner(HDC dc) {
  // A blue gradient from left to right, the program's icon as the logo, and
  // the word Installer.
  const int width = px(kBannerWidthPx), height = px(kBannerHeightPx);
  // Strips 2 pixels wide. t runs from 0 towards 255 across the width, so the colour goes from
  // RGB(0, 40, 140) at the left edge towards RGB(100, 170, 255) at the right.
  for (int x = 0; x < width; x += 2) {
    const int t = MulDiv(x, 255, width);
    SetBkColor(dc, RGB(MulDiv(100, t, 255), 40 + MulDiv(130, t, 255), 140 + MulDiv(115, t, 255)));
    RECT line = {x, 0, x + 2, height};
    // ETO_OPAQUE with no text only fills the rectangle with the background colour just set.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  const int iconSize = px(32);
  // The icon is centred vertically: at 96 dpi, (50 - 32) / 2 = 9 pixels from the top.
  DrawIconEx(dc, px(10), (height - iconSize) / 2, look.icon, iconSize, iconSize, 0, nullptr,
             DI_NORMAL);
  qav::win::Selected font(dc, look.bannerFont);
  SetBkMode(dc, TRANSPARENT);
  RECT text = {px(52), 0, width, height};
  // The text is drawn twice, dark and one pixel down and right first, then white in place, which
  // gives a drop shadow; the reverse order would hide the white text.
  OffsetRect(&text, 1, 1);
  SetTextColor(dc, RGB(0, 20, 70));
  DrawTextW(dc, L"Installer", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  OffsetRect(&text, -1, -1);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, L"Installer", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Each control is created with zero size and then placed in twips at the current scale.
void createControls() {
  for (const Place& p : kPlaces) {
    HWND c = p.cls ? CreateWindowExW(0, p.cls, p.text,
                                     WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                                     0, 0, 0, 0, run.wnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.id)),
                                     run.instance, nullptr)
                   : createBar(run.wnd, p.id);
    qav::win::placeTwips(c, {p.left, p.top, p.width, p.height}, look.scale, false);
    // FALSE: no redraw now; the window is shown later by createWindow.
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(look.font), FALSE);
  }
}

// The returned brush paints the control's background. IDC_LABEL4 returns the null brush with a
// transparent mode so its text sits over the painted banner. IDC_LABEL3 sets grey text, then falls
// through to the button-face background.
LRESULT colourStatic(HDC dc, HWND control) {
  switch (GetDlgCtrlID(control)) {
    case IDC_LABEL4:  // white, over the banner
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case IDC_MSG2:
      SetBkColor(dc, kMsg2Back);
      return reinterpret_cast<LRESULT>(look.msg2Brush);
    case IDC_LABEL1:
      SetTextColor(dc, kStatusText);
      SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_HIGHLIGHTTEXT));
    case IDC_LABEL3:
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
      [[fallthrough]];
    default:
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
}

// install() runs to its end inside this handler; its exit code is kept in run.exitCode, and
// DestroyWindow then leads to WM_DESTROY and the quit message.
LRESULT onRun(HWND wnd) {
  run.working = true;
  run.exitCode = install();
  run.working = false;
  DestroyWindow(wnd);
  return 0;
}

LRESULT onPaint(HWND wnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  paintBanner(dc);
  EndPaint(wnd, &ps);
  return 0;
}

LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kRunMessage: return onRun(wnd);
    case WM_CLOSE:
      // Closing during the work stops it at the next chunk or step; the run
      // then closes the window itself.
      if (run.working) {
        run.cancelled = true;
        return 0;
      }
      // When no run is in progress, DefWindowProcW handles the close, which destroys the window.
      break;
    case WM_CTLCOLORSTATIC:
      return colourStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_PAINT: return onPaint(wnd);
    // Posting the quit message ends the message loop that drives the window.
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

bool createWindow(HINSTANCE instance, int show) {
  run.instance = instance;
  // The DPI is read first because the fonts, the icon size and every placement scale by it.
  look.scale.dpi = qav::win::screenDpi();
  look.font = qav::win::createFont(12, look.scale);
  look.bannerFont =
      qav::win::createFont(26, look.scale, FW_BOLD, L"Arial", true, ANTIALIASED_QUALITY);
  look.msg2Brush = CreateSolidBrush(kMsg2Back);
  look.icon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_STUB), IMAGE_ICON, px(32), px(32), 0));

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_STUB));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // AdjustWindowRectEx grows the client rectangle by the caption and borders of this style, so the
  // client area keeps its designed size.
  RECT r = {0, 0, look.scale.px(kClientWidthTwips), look.scale.px(kClientHeightTwips)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // Centred on the primary screen: (screen size - window size) / 2 on each axis.
  run.wnd = CreateWindowExW(0, kClassName, L"(QAV)自解檔 v4.4.5  by ZO7", style,
                            (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                            (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                            nullptr, instance, nullptr);
  if (!run.wnd) return false;
  createControls();
  ShowWindow(run.wnd, show);
  UpdateWindow(run.wnd);
  // The whole run happens once, as soon as the window is shown; posted rather
  // than tied to the window's activation, which a package started in the
  // background or minimised would never get.
  PostMessageW(run.wnd, kRunMessage, 0, 0);
  return true;
}

HWND item(int id) { return GetDlgItem(run.wnd, id); }

void setText(int id, const std::u16string& text) { SetWindowTextW(item(id), W(text)); }

void status(const std::u16string& text) {
  setText(IDC_LABEL1, text);
  // The pause follows the text, so each status line stays visible for at least 0.2 s before the
  // next call can replace it.
  qav::win::wait(0.2f);
}

void failure(const std::u16string& text, const std::u16string& subject) {
  note(qav::LogKind::Error, subject.empty() ? run.ownPath : subject, text.c_str());
  // The box is owned by run.wnd and blocks until it is dismissed; unattended runs only log.
  if (!unattended()) MessageBoxW(run.wnd, W(text), L"程式執行失敗", MB_OK | MB_ICONERROR);
}

}  // namespace qavstub
