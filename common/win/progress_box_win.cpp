/*
 * Implements a small progress bar window class whose whole state lives in four window extra slots:
 * the position in thousandths of a percent and three colours. Creation copies the colours from the
 * create parameter into the slots. PBM_SETPOS and setProgressBox feed setMilli, which clamps,
 * stores and repaints only when the filled width moves by a pixel. paint splits the client area
 * into a filled part and a rest part from the stored position.
 */
#include "progress_box_win.h"

#include <commctrl.h>

namespace qav::win {
namespace {

// Window extra bytes: the position in thousandths of a percent (-1 before the
// first one), then the three colours.
enum Slot { kMilli, kBack, kRest, kFill, kSlots };
constexpr LONG_PTR kNotDrawn = -1;

// Slot s sits at byte offset s times the size of a LONG_PTR, which matches the cbWndExtra set at
// registration.
LONG_PTR slot(HWND wnd, Slot s) { return GetWindowLongPtrW(wnd, s * sizeof(LONG_PTR)); }
void setSlot(HWND wnd, Slot s, LONG_PTR v) { SetWindowLongPtrW(wnd, s * sizeof(LONG_PTR), v); }

void fill(HDC dc, const RECT& r, LONG_PTR colour) {
  SetBkColor(dc, static_cast<COLORREF>(colour));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void paint(HWND wnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT box;
  GetClientRect(wnd, &box);
  const LONG_PTR milli = slot(wnd, kMilli);
  if (milli == kNotDrawn) {
    fill(dc, box, slot(wnd, kBack));
  } else {
    RECT done = box;
    // The done width scales with the position: a 200-pixel box at 37500 (37.5%) fills 75 pixels,
    // and 64-bit arithmetic keeps the product from overflowing.
    done.right = box.left + static_cast<LONG>(static_cast<long long>(box.right - box.left) *
                                              milli / 100000);
    RECT rest = box;
    rest.left = done.right;
    fill(dc, done, slot(wnd, kFill));
    fill(dc, rest, slot(wnd, kRest));
  }
  EndPaint(wnd, &ps);
}

// Sets the position; returns the old one in whole percent.
LRESULT setMilli(HWND wnd, LONG_PTR milli) {
  if (milli < 0) milli = 0;
  if (milli > 100000) milli = 100000;
  const LONG_PTR old = slot(wnd, kMilli);
  if (old == milli) return old / 1000;
  setSlot(wnd, kMilli, milli);
  RECT r;
  GetClientRect(wnd, &r);
  // Only a change of at least a pixel is drawn.
  const long long w = r.right - r.left;
  // Compares filled pixel widths: at 200 pixels, 37500 and 37900 both give 75, so no repaint
  // happens.
  if (old == kNotDrawn || old * w / 100000 != milli * w / 100000) {
    InvalidateRect(wnd, nullptr, FALSE);
    UpdateWindow(wnd);
  }
  return old == kNotDrawn ? 0 : old / 1000;
}

LRESULT CALLBACK boxProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      const auto* c = static_cast<const ProgressBoxColours*>(
          reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
      // Set before the first paint so the box shows the back colour; the colours are copied into
      // slots, so the caller's struct need not outlive creation.
      setSlot(wnd, kMilli, kNotDrawn);
      if (c) {
        setSlot(wnd, kBack, c->back);
        setSlot(wnd, kRest, c->rest);
        setSlot(wnd, kFill, c->fill);
      }
      break;
    }
    case PBM_SETPOS:
      // wp is a whole percent; the return value is the old position in whole percent, truncated
      // rather than rounded.
      return setMilli(wnd, static_cast<LONG_PTR>(static_cast<int>(wp)) * 1000);
    case PBM_GETPOS: {
      const LONG_PTR milli = slot(wnd, kMilli);
      return milli == kNotDrawn ? 0 : (milli + 500) / 1000;
    }
    case PBM_GETRANGE:
      if (lp) {
        auto* range = reinterpret_cast<PBRANGE*>(lp);
        range->iLow = 0;
        range->iHigh = 100;
      }
      // A non-zero wp asks for the low end, otherwise the high end; the range is fixed at 0..100.
      return wp ? 0 : 100;
    case WM_ERASEBKGND:
      // paint covers the whole client area, so skipping the erase avoids flicker.
      return 1;
    case WM_PAINT:
      paint(wnd);
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

void registerProgressBox(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(instance, kProgressBoxClass, &wc)) return;
  wc.lpfnWndProc = boxProc;
  wc.hInstance = instance;
  wc.cbWndExtra = kSlots * sizeof(LONG_PTR);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kProgressBoxClass;
  RegisterClassExW(&wc);
}

HWND createProgressBox(HWND parent, int id, const ProgressBoxColours& colours, DWORD exStyle) {
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  registerProgressBox(instance);
  return CreateWindowExW(exStyle, kProgressBoxClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         const_cast<ProgressBoxColours*>(&colours));
}

int setProgressBox(HWND box, double percent) {
  setMilli(box, static_cast<LONG_PTR>(percent * 1000 + 0.5));
  return static_cast<int>(percent + 0.5);
}

}  // namespace qav::win
