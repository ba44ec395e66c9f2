/*
 * Implements the Win32 helpers the header declares: reading and setting control text, finding the
 * DPI a window is drawn at, placing and sizing windows in twips, making fonts and handing them to
 * child windows, and painting a percentage bar with centred text. Callers build a Scale from
 * windowDpi and pass it to the placement and font functions, which turn twips or 96-DPI pixels
 * into device pixels with MulDiv. Brushes and the selected font are held in scoped wrappers, so
 * each is released before its function returns.
 */
#include "window_win.h"

namespace qav::win {

std::u16string windowText(HWND wnd) {
  // The extra unit holds the terminating NUL that GetWindowTextW writes; the resize keeps only the
  // count it returns, so a failed read gives an empty string.
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(wnd)) + 1, u'\0');
  s.resize(static_cast<size_t>(
      GetWindowTextW(wnd, reinterpret_cast<wchar_t*>(s.data()), static_cast<int>(s.size()))));
  return s;
}

void setWindowText(HWND wnd, const std::u16string& text) {
  if (windowText(wnd) != text) SetWindowTextW(wnd, reinterpret_cast<const wchar_t*>(text.c_str()));
}

int screenDpi() {
  WindowDC dc(nullptr);
  // A screen DC that cannot be had gives 0, which falls back to 96.
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : 96;
}

int windowDpi(HWND wnd) {
  // GetDpiForWindow exists from Windows 10 on; looked up so that older
  // systems still start (at each call: a function-local static would bring
  // the runtime's thread-safe guard, and with it exception support, into the
  // stub).
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const auto fn = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // Without the export, or for a null window, the screen's DPI is used; e.g. a window reported at
  // 144 returns 144.
  const int dpi = fn && wnd ? static_cast<int>(fn(wnd)) : 0;
  return dpi > 0 ? dpi : screenDpi();
}

// At 144 DPI a left of 1440 twips becomes MulDiv(1440, 144, 1440) = 144 pixels; with repaint false
// the caller must redraw later.
void placeTwips(HWND control, const TwipsRect& r, const Scale& s, bool repaint) {
  // What MoveWindow does, through the call the programs import anyway.
  SetWindowPos(control, nullptr, s.px(r.left), s.px(r.top), s.px(r.width), s.px(r.height),
               SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void sizeClientTwips(HWND wnd, int widthTwips, int heightTwips, const Scale& s) {
  RECT r = {0, 0, s.px(widthTwips), s.px(heightTwips)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE));
  // A child window has no menu bar, so GetMenu is asked only for other windows.
  const bool menu = !(style & WS_CHILD) && GetMenu(wnd) != nullptr;
  // Grows the client rectangle to the outer size; e.g. 4500 x 3000 twips at 96 DPI is a 300 x 200
  // client area plus frame.
  AdjustWindowRectEx(&r, style, menu, exStyle);
  SetWindowPos(wnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT createFont(int pixelsAt96, const Scale& s, int weight, const wchar_t* face, bool italic,
                 DWORD quality) {
  // A negative height asks for character height rather than cell height; 12 at 120 DPI gives
  // MulDiv(12, 120, 96) = 15, passed as -15.
  return CreateFontW(-s.px96(pixelsAt96), 0, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH, face);
}

namespace {
BOOL CALLBACK setFontProc(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}
}  // namespace

// EnumChildWindows also reaches children of children, and the callback's TRUE keeps it going.
void setFontOfChildren(HWND parent, HFONT font) {
  EnumChildWindows(parent, setFontProc, reinterpret_cast<LPARAM>(font));
}

void drawTextBar(HDC dc, const RECT& r, double percent, const TextBarColours& c,
                 const std::u16string& text, HFONT font, int textTop) {
  const double p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  // The fill runs from x 0; e.g. r.right 200 at 37.5 percent gives x 75.
  const int x = static_cast<int>(r.right * p / 100);
  {
    ScopedBrush back(CreateSolidBrush(c.back));
    FillRect(dc, &r, back);
  }
  {
    const RECT done = {0, 0, x, r.bottom};
    ScopedBrush fill(CreateSolidBrush(c.fill));
    FillRect(dc, &done, fill);
  }
  Selected selected(dc, font);
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.c_str());
  SIZE size = {};
  GetTextExtentPoint32W(dc, w, static_cast<int>(text.size()), &size);
  // Centred in 0..r.right; text wider than the bar gets a negative left.
  const int left = (r.right - size.cx) / 2;
  SetBkMode(dc, TRANSPARENT);
  // With x 75 and left 60 the text starts on the fill and takes textOnFill.
  SetTextColor(dc, x < left ? c.textOnBack : c.textOnFill);
  ExtTextOutW(dc, left, textTop, 0, nullptr, w, static_cast<int>(text.size()), nullptr);
}

}  // namespace qav::win
