/*
 * Keeps one process-wide Theme, built lazily from the button-face colour, and applies it to
 * windows. RaiseForm attaches a Raised record to a window through a property and a subclass. It
 * fills the record with brushes and a bevel bitmap drawn on each call, and recolours themed
 * buttons among the window's children. raisedProc then paints that bitmap on erase and answers
 * colour requests from the brushes, until WM_NCDESTROY removes both and frees the record.
 */
#include "theme_win.h"

#include <commctrl.h>

#include "themed_button_win.h"
#include "window_win.h"

namespace qav::win {
namespace {

constexpr UINT_PTR kRaisedSubclass = 0x51AA;
constexpr wchar_t kOwnColours[] = L"QAVOwnColours";

Theme g_theme;
bool g_themeBuilt = false;

// What a raised window keeps: its background bitmap and the brushes it hands
// to its controls.
struct Raised {
  ScopedBitmap background;
  SIZE size = {};
  ScopedBrush baseBrush;
  ScopedBrush fieldBrush;
};

constexpr wchar_t kRaisedProp[] = L"QAVRaised";

Raised* raisedOf(HWND wnd) { return static_cast<Raised*>(GetPropW(wnd, kRaisedProp)); }

bool classIs(HWND wnd, const wchar_t* name) {
  wchar_t cls[32];
  // Compares at most 31 characters of the class name, case-insensitively.
  return GetClassNameW(wnd, cls, 32) && lstrcmpiW(cls, name) == 0;
}

LRESULT colour(Raised& r, HDC dc, HWND control, bool field) {
  const Theme& t = CurrentTheme();
  if (field) {
    SetTextColor(dc, t.ThemeFieldText);
    SetBkColor(dc, t.ThemeFieldBack);
    return reinterpret_cast<LRESULT>(r.fieldBrush.get());
  }
  (void)control;
  SetTextColor(dc, t.ThemeLabelText);
  SetBkColor(dc, t.base());
  return reinterpret_cast<LRESULT>(r.baseBrush.get());
}

LRESULT CALLBACK raisedProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* r = reinterpret_cast<Raised*>(data);
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      RECT client;
      GetClientRect(wnd, &client);
      // Base colour first, so any part of a grown window beyond the bitmap's stored size is still
      // painted.
      FillRect(dc, &client, r->baseBrush);
      HDC mem = CreateCompatibleDC(dc);
      if (mem) {
        Selected bmp(mem, r->background);
        BitBlt(dc, 0, 0, r->size.cx, r->size.cy, mem, 0, 0, SRCCOPY);
        DeleteDC(mem);
      }
      return 1;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(r->baseBrush.get());
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      HWND control = reinterpret_cast<HWND>(lp);
      // A control marked by KeepOwnColours falls through to DefSubclassProc unchanged.
      if (GetPropW(control, kOwnColours)) break;
      // A read-only text box asks as a label does; it is still a text box.
      const bool field = msg != WM_CTLCOLORSTATIC || classIs(control, L"Edit");
      return colour(*r, reinterpret_cast<HDC>(wp), control, field);
    }
    case WM_NCDESTROY:
      // Removes the subclass and the property before freeing the record, so no later message
      // reaches a deleted Raised.
      RemoveWindowSubclass(wnd, raisedProc, kRaisedSubclass);
      RemovePropW(wnd, kRaisedProp);
      delete r;
      break;
  }
  return DefSubclassProc(wnd, msg, wp, lp);
}

void drawBevel(HDC dc, const RECT& client, int rings, int variant, const Theme& t) {
  SetBkColor(dc, t.base());
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  auto line = [&](LONG l, LONG tp, LONG r, LONG b, BevelEdge edge, int i) {
    // Rings deeper than half the width or height give empty rectangles and are skipped.
    if (r <= l || b <= tp) return;
    SetBkColor(dc, t.ThemePalette[bevelIndex(i, rings, variant, edge)]);
    RECT rc = {l, tp, r, b};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  };
  const LONG w = client.right, h = client.bottom;
  // Ring i is inset by i pixels, and the loop draws rings + 1 rings. For a 100 by 50 client, ring
  // 0's top line is {0,0,100,1} and its right line {99,0,100,50}, so the shared corner pixel ends
  // in the top colour.
  for (int i = 0; i <= rings; ++i) {
    // Bottom and right first, so that the top and left lines own the corners.
    line(i, h - 1 - i, w - i, h - i, BevelEdge::Bottom, i);
    line(w - 1 - i, i, w - i, h - i, BevelEdge::Right, i);
    line(i, i, w - i, i + 1, BevelEdge::Top, i);
    line(i, i, i + 1, h - i, BevelEdge::Left, i);
  }
}

BOOL CALLBACK recolourChild(HWND child, LPARAM) {
  if (IsThemedButton(child)) {
    // Buttons whose name contains 標題列 get the title-strip look.
    const bool strip = ThemedButtonName(child).find(u"標題列") != std::u16string::npos;
    SetThemedButtonLook(child, ThemedLookFor(CurrentTheme(), strip));
  }
  return TRUE;
}

}  // namespace

void InitTheme(COLORREF base, ThemeBounds bounds) {
  // Passes the current theme along with the new base and bounds.
  g_theme = qav::InitTheme(base, bounds, g_theme);
  g_themeBuilt = true;
}

const Theme& CurrentTheme() {
  // Used before any InitTheme, it builds the theme from the system button-face colour.
  if (!g_themeBuilt) InitTheme(GetSysColor(COLOR_BTNFACE));
  return g_theme;
}

ThemedButtonLook ThemedLookFor(const Theme& t, bool titleStrip) {
  ThemedButtonLook l;
  l.UseCustomColors = true;
  l.Style = 8;
  l.ToolTipBackColor = t.ThemeFieldBack;
  l.ToolTipForeColor = t.ThemeFieldText;
  if (titleStrip) {
    l.BackColor = t.ThemeFieldText;
    l.FontColor = l.FontHighlightColor = t.ThemeStripText;
    l.HighlightColor = t.ThemeFieldText;
    l.MousePointer = IDC_SIZEALL;
    l.CaptionAlign = 1;
  } else {
    l.BackColor = t.base();
    l.FontColor = t.ThemeButtonText;
    l.HighlightColor = t.ThemePalette[kShadeHighlight];
    l.FontHighlightColor = t.ThemeButtonHot;
  }
  return l;
}

void RaiseForm(HWND window, int width, int variant) {
  if (!IsWindow(window)) return;
  const Theme& t = CurrentTheme();
  Raised* r = raisedOf(window);
  if (!r) {
    r = new Raised;
    // If either the property or the subclass cannot be attached, both are undone and the record
    // freed, leaving the window as it was.
    if (!SetPropW(window, kRaisedProp, r) ||
        !SetWindowSubclass(window, raisedProc, kRaisedSubclass, reinterpret_cast<DWORD_PTR>(r))) {
      RemovePropW(window, kRaisedProp);
      delete r;
      return;
    }
  }
  // A repeated call reuses the record and replaces its brushes and bitmap for the current theme.
  r->baseBrush.reset(CreateSolidBrush(t.base()));
  r->fieldBrush.reset(CreateSolidBrush(t.ThemeFieldBack));

  RECT client;
  GetClientRect(window, &client);
  // The ring count comes from the width, scaled by Scale for the window's DPI; drawBevel always
  // gets at least 1.
  const int rings = Scale{windowDpi(window)}.px96(bevelRings(width));
  {
    WindowDC screen(window);
    // At least 1 by 1, so an empty client area still yields a bitmap.
    r->background.reset(CreateCompatibleBitmap(screen, client.right > 0 ? client.right : 1,
                                               client.bottom > 0 ? client.bottom : 1));
    HDC mem = CreateCompatibleDC(screen);
    if (mem && r->background) {
      Selected bmp(mem, r->background);
      drawBevel(mem, client, rings > 0 ? rings : 1, variant, t);
    }
    if (mem) DeleteDC(mem);
  }
  r->size = {client.right, client.bottom};

  EnumChildWindows(window, recolourChild, 0);
  // Invalidates with erase for the window and all its children, so the new bitmap and colours show
  // at once.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void KeepOwnColours(HWND control) { SetPropW(control, kOwnColours, reinterpret_cast<HANDLE>(1)); }

}  // namespace qav::win
