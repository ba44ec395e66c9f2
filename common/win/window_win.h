// Small tools every window of the programs uses: scoped GDI objects and
// handles, control text, placement in twips at the window's DPI, and the
// programs' fonts. Lean enough for the stub (no exceptions, no iostreams).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace qav::win {

// ---- scoped handles -----------------------------------------------------------

// Owns one handle and releases it with Close when it goes. A null handle is
// none; so is one whose value is `Invalid` (a function's other failure value).
template <class H, auto Close, intptr_t Invalid = 0>
class Scoped {
 public:
  Scoped() = default;
  explicit Scoped(H h) : h_(norm(h)) {}
  Scoped(Scoped&& o) noexcept : h_(o.release()) {}
  Scoped& operator=(Scoped&& o) noexcept {
    reset(o.release());
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  ~Scoped() { reset(); }

  H get() const { return h_; }
  operator H() const { return h_; }
  explicit operator bool() const { return h_ != H{}; }
  // For functions that return the handle through a pointer.
  H* put() {
    reset();
    return &h_;
  }
  void reset(H h = H{}) {
    h = norm(h);
    if (h_ != H{} && h_ != h) Close(h_);
    h_ = h;
  }
  // Gives the handle up to the caller, unreleased.
  H release() {
    H h = h_;
    h_ = H{};
    return h;
  }

 private:
  static H norm(H h) { return reinterpret_cast<intptr_t>(h) == Invalid ? H{} : h; }
  H h_{};
};

template <class H>
using GdiObject = Scoped<H, DeleteObject>;
using ScopedFont = GdiObject<HFONT>;
using ScopedBrush = GdiObject<HBRUSH>;
using ScopedPen = GdiObject<HPEN>;
using ScopedBitmap = GdiObject<HBITMAP>;
// An icon made by LoadImage, ExtractIconEx or CreateIcon (not a shared one).
using ScopedIcon = Scoped<HICON, DestroyIcon>;
// A kernel handle; INVALID_HANDLE_VALUE counts as none.
using ScopedHandle = Scoped<HANDLE, CloseHandle, -1>;
// A search of FindFirstFile; INVALID_HANDLE_VALUE counts as none.
using ScopedFind = Scoped<HANDLE, FindClose, -1>;

// A window's device context for the scope (GetDC / ReleaseDC); nullptr: the screen's.
class WindowDC {
 public:
  explicit WindowDC(HWND wnd) : wnd_(wnd), dc_(GetDC(wnd)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  operator HDC() const { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

// Selects an object into a DC for the scope and puts the old one back.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(obj ? SelectObject(dc, obj) : nullptr) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    if (old_) SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// ---- control text -------------------------------------------------------------

// The window's or control's whole text.
std::u16string windowText(HWND wnd);
// Sets it only when it differs, so that a label does not flicker and no
// change notification is sent for nothing.
void setWindowText(HWND wnd, const std::u16string& text);

// ---- DPI and placement --------------------------------------------------------

// Pixels per logical inch of the screen (96 when it cannot be read).
int screenDpi();
// The DPI a window is drawn at: the window's own where the system keeps one
// per window, else the screen's.
int windowDpi(HWND wnd);

// Twips (1440 an inch, 15 a pixel at 96 DPI) and 96-DPI pixels at one DPI.
struct Scale {
  int dpi = 96;
  int px(int twips) const { return MulDiv(twips, dpi, 1440); }
  int twips(int pixels) const { return MulDiv(pixels, 1440, dpi); }
  int px96(int pixelsAt96) const { return MulDiv(pixelsAt96, dpi, 96); }
};

// A rectangle in twips: left, top, width, height, as the designs give them.
struct TwipsRect {
  int left, top, width, height;
};

// Moves a control to a twips rectangle of its parent's client area.
void placeTwips(HWND control, const TwipsRect& r, const Scale& s, bool repaint = true);
// Sizes a top-level window so that its client area is width x height twips.
void sizeClientTwips(HWND wnd, int widthTwips, int heightTwips, const Scale& s);

// ---- fonts --------------------------------------------------------------------

// The programs' text face, "新細明體".
inline constexpr wchar_t kUiFace[] = L"新細明體";
// A font whose characters are `pixelsAt96` high at 96 DPI, scaled to s.
HFONT createFont(int pixelsAt96, const Scale& s, int weight = FW_NORMAL,
                 const wchar_t* face = kUiFace, bool italic = false,
                 DWORD quality = DEFAULT_QUALITY);
// Gives every child of parent the font (WM_SETFONT).
void setFontOfChildren(HWND parent, HFONT font);

// ---- bars ---------------------------------------------------------------------

// A bar filled from the left to `percent` (clamped to 0..100) with a text
// centred on it; the text takes the colour for what it stands on at its left.
struct TextBarColours {
  COLORREF back, fill, textOnBack, textOnFill;
};
void drawTextBar(HDC dc, const RECT& r, double percent, const TextBarColours& colours,
                 const std::u16string& text, HFONT font, int textTop);

}  // namespace qav::win
