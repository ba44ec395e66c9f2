#include "bars.h"

namespace qavstub {

const wchar_t kBarClassName[] = L"QAVStubBar";

namespace {

constexpr COLORREF kBarBack = RGB(192, 255, 192);
constexpr COLORREF kBarRest = RGB(255, 255, 0);
constexpr COLORREF kBarDone = RGB(255, 128, 0);

// A bar keeps its percentage times 1000 in its window bytes; -1 until the first
// drawing, when it shows its plain background.
constexpr LONG_PTR kNotDrawn = -1;

void fill(HDC dc, const RECT& r, COLORREF c) {
  SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

LRESULT paint(HWND wnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT box;
  GetClientRect(wnd, &box);
  const LONG_PTR milli = GetWindowLongPtrW(wnd, 0);
  if (milli == kNotDrawn) {
    fill(dc, box, kBarBack);
  } else {
    fill(dc, box, kBarRest);
    RECT done = box;
    done.right = static_cast<LONG>(static_cast<long long>(box.right) * milli / 100000);
    fill(dc, done, kBarDone);
  }
  EndPaint(wnd, &ps);
  return 0;
}

LRESULT CALLBACK barProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: SetWindowLongPtrW(wnd, 0, kNotDrawn); return 0;
    case kBarGetPos:
      return GetWindowLongPtrW(wnd, 0) == kNotDrawn ? 0 : GetWindowLongPtrW(wnd, 0) / 1000;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paint(wnd);
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

void registerBarClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = barProc;
  wc.hInstance = instance;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.lpszClassName = kBarClassName;
  RegisterClassExW(&wc);
}

int Pgb(HWND bar, double percent) {
  SetWindowLongPtrW(bar, 0, static_cast<LONG_PTR>(percent * 1000));
  InvalidateRect(bar, nullptr, FALSE);
  UpdateWindow(bar);
  return static_cast<int>(percent);
}

}  // namespace qavstub
