// The dialog toolkit in-process: the themed button behaves as a push button to
// the dialog manager and to BM_CLICK, and the raised look paints the bevel's
// palette indices and hands out the theme's colours.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

#include "theme_win.h"
#include "themed_button_win.h"

namespace {

using qav::Theme;
namespace win = qav::win;

constexpr COLORREF kDesign = RGB(224, 255, 240);

// A plain top-level window that records the WM_COMMANDs it receives.
struct Host {
  static std::vector<WPARAM>& commands() {
    static std::vector<WPARAM> c;
    return c;
  }
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) commands().push_back(wp);
    return DefWindowProcW(w, m, wp, lp);
  }
  Host(int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QAVUiTestHost";
    RegisterClassW(&wc);
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    wnd = CreateWindowExW(0, wc.lpszClassName, L"ui test", WS_POPUP | WS_VISIBLE, 10, 10,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                          nullptr);
    commands().clear();
  }
  ~Host() { DestroyWindow(wnd); }
  HWND wnd;
};

TEST(ThemedButton, IsAPushButtonToTheDialogManager) {
  Host host(300, 120);
  HWND b = win::CreateThemedButton(host.wnd, 42, u"確定(&O)", 10, 10, 80, 24);
  ASSERT_TRUE(b);
  EXPECT_TRUE(win::IsThemedButton(b));
  EXPECT_FALSE(win::IsThemedButton(host.wnd));

  // A click, as a window driver sends it: mouse-down notice, then BN_CLICKED.
  SendMessageW(b, BM_CLICK, 0, 0);
  const std::vector<WPARAM> expected = {MAKEWPARAM(42, win::kThemedButtonMouseDown),
                                        MAKEWPARAM(42, BN_CLICKED)};
  EXPECT_EQ(Host::commands(), expected);

  // The dialog manager's default-button style is remembered, not taken over:
  // the button stays owner-drawn.
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

  // The tool tip is the common controls' balloon in the look's colours.
  win::SetThemedButtonToolTip(b, u"按下即可繼續");
  win::ThemedButtonLook look = win::GetThemedButtonLook(b);
  look.ToolTipBackColor = RGB(1, 2, 3);
  look.ToolTipForeColor = RGB(4, 5, 6);
  win::SetThemedButtonLook(b, look);
  HWND tip = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM found) {
    wchar_t cls[64];
    if (GetClassNameW(w, cls, 64) && lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0)
      *reinterpret_cast<HWND*>(found) = w;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&tip));
  ASSERT_TRUE(tip);
  EXPECT_TRUE(GetWindowLongPtrW(tip, GWL_STYLE) & TTS_BALLOON);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tip, TTM_GETTIPBKCOLOR, 0, 0)), RGB(1, 2, 3));
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tip, TTM_GETTIPTEXTCOLOR, 0, 0)), RGB(4, 5, 6));

  // A disabled button is not clicked.
  Host::commands().clear();
  EnableWindow(b, FALSE);
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(Host::commands().empty());
}

TEST(RaiseForm, PaintsTheBevelAndHandsOutTheThemeColours) {
  win::InitTheme(kDesign);
  const Theme& t = win::CurrentTheme();
  ASSERT_EQ(t.ThemePalette[32], kDesign);
  const int w = 200, h = 100;
  Host host(w, h);
  HWND label = CreateWindowExW(0, L"STATIC", L"x", WS_CHILD | WS_VISIBLE, 40, 40, 30, 15, host.wnd,
                               nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, L"EDIT", L"x", WS_CHILD | WS_VISIBLE | ES_READONLY, 80, 40, 30,
                              15, host.wnd, nullptr, nullptr, nullptr);
  HWND button = win::CreateThemedButton(host.wnd, 1, u"確定", 120, 40, 60, 20, u"command1");
  HWND strip = win::CreateThemedButton(host.wnd, 2, u"　標題", 8, 8, 100, 16, u"cmd標題列", 0);
  win::RaiseForm(host.wnd, 5);

  // Paint the persistent background into a bitmap of our own and read it.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  SendMessageW(host.wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int dpiScale = MulDiv(5, GetDeviceCaps(dc, LOGPIXELSY), 96);  // innermost ring
  const struct {
    int x, y, index;
  } pixels[] = {
      {0, h / 2, 63},                      // outermost ring, every side
      {w - 1, h / 2, 63},
      {w / 2, 0, 63},
      {w / 2, h - 1, 63},
      {dpiScale, h / 2, 13},               // innermost: left and top 13
      {w / 2, dpiScale, 13},
      {w - 1 - dpiScale, h / 2, 18},       // right 18
      {w / 2, h - 1 - dpiScale, 23},       // bottom 23
      {w / 2, h / 2, 32},                  // inside: the base colour
  };
  for (const auto& p : pixels)
    EXPECT_EQ(GetPixel(dc, p.x, p.y), t.ThemePalette[p.index]) << p.x << "," << p.y;

  // Labels, text boxes (a read-only one asks as a label does) and buttons.
  SendMessageW(host.wnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(label));
  EXPECT_EQ(GetTextColor(dc), t.ThemeLabelText);
  EXPECT_EQ(GetBkColor(dc), t.ThemePalette[32]);
  SendMessageW(host.wnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(GetTextColor(dc), t.ThemeFieldText);
  EXPECT_EQ(GetBkColor(dc), t.ThemeFieldBack);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);

  const win::ThemedButtonLook b = win::GetThemedButtonLook(button);
  EXPECT_TRUE(b.UseCustomColors);
  EXPECT_EQ(b.FontColor, t.ThemeButtonText);
  EXPECT_EQ(b.FontHighlightColor, t.ThemeButtonHot);
  EXPECT_EQ(b.BackColor, t.ThemePalette[32]);
  EXPECT_EQ(b.HighlightColor, t.ThemePalette[18]);
  EXPECT_EQ(b.ToolTipBackColor, t.ThemeFieldBack);
  EXPECT_EQ(b.CaptionAlign, 0);
  const win::ThemedButtonLook s = win::GetThemedButtonLook(strip);
  EXPECT_EQ(s.BackColor, t.ThemeFieldText);
  EXPECT_EQ(s.FontColor, t.ThemeStripText);
  EXPECT_EQ(s.FontHighlightColor, t.ThemeStripText);
  EXPECT_EQ(s.CaptionAlign, 1);
  EXPECT_EQ(s.MousePointer, IDC_SIZEALL);
}

}  // namespace
