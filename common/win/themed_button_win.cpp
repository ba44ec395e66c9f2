/*
 * Gives owner-drawn BUTTON controls a flat themed look with push-button behaviour.
 * CreateThemedButton hangs a ButtonState on the button, both as a window property and as
 * buttonProc's subclass data, and subclasses the parent with parentProc. The parent's WM_DRAWITEM
 * then finds that state by the property and paints the button with draw. buttonProc keeps the
 * hover, default and mouse-down state current and frees the state on WM_NCDESTROY; after that
 * stateOf returns nullptr and every setter does nothing.
 */
#include "themed_button_win.h"

#include <commctrl.h>

#include "window_win.h"

namespace qav::win {
namespace {

// SetWindowSubclass keys a subclass by procedure and id, so calling it again on a parent that
// already has parentProc only replaces its data and never stacks a second copy.
constexpr UINT_PTR kButtonSubclass = 0x51A8;
constexpr UINT_PTR kParentSubclass = 0x51A9;

// Owned by the button: it is allocated in CreateThemedButton and deleted in buttonProc on
// WM_NCDESTROY, together with tip, which updateTip creates lazily.
struct ButtonState {
  ThemedButtonLook look;
  std::u16string name;
  HICON icon = nullptr;
  HWND tip = nullptr;
  std::u16string tipText;
  bool hot = false;         // the pointer is over it
  bool isDefault = false;   // the dialog's default button
  bool mouseTaken = false;  // a mouse-down handler dragged the window
};

// The state hangs on the button as a property too, so that it is found
// without the subclass list's look-up (which not every import library has).
constexpr wchar_t kStateProp[] = L"QAVThemedButton";

ButtonState* stateOf(HWND wnd) {
  return wnd ? static_cast<ButtonState*>(GetPropW(wnd, kStateProp)) : nullptr;
}

// Moves each channel from a toward b by weightOfB/255, and MulDiv rounds to nearest. For example,
// a channel of 240 mixed toward 0 with weight 96 gives 240 + MulDiv(-240, 96, 255) = 240 - 90 =
// 150.
COLORREF mix(COLORREF a, COLORREF b, int weightOfB) {  // weightOfB of 255
  auto ch = [&](int x, int y) { return x + MulDiv(y - x, weightOfB, 255); };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
             ch(GetBValue(a), GetBValue(b)));
}

void fillRect(HDC dc, const RECT& r, COLORREF c) {
  SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Draws thickness nested one-pixel outlines and shrinks the rectangle by one pixel per pass, so a
// thickness of 2 gives a two-pixel border inside r.
void frame(HDC dc, RECT r, int thickness, COLORREF c) {
  for (int i = 0; i < thickness; ++i) {
    RECT edges[] = {{r.left, r.top, r.right, r.top + 1},
                    {r.left, r.bottom - 1, r.right, r.bottom},
                    {r.left, r.top, r.left + 1, r.bottom},
                    {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& e : edges) fillRect(dc, e, c);
    InflateRect(&r, -1, -1);
  }
}

void draw(const DRAWITEMSTRUCT& d, const ButtonState& s) {
  HDC dc = d.hDC;
  RECT r = d.rcItem;
  const Scale scale{windowDpi(d.hwndItem)};
  const int line = scale.px96(1) < 1 ? 1 : scale.px96(1);
  const bool pressed = d.itemState & ODS_SELECTED;
  const bool disabled = d.itemState & ODS_DISABLED;
  const bool focused = d.itemState & ODS_FOCUS;
  const ThemedButtonLook& l = s.look;

  COLORREF back = l.UseCustomColors ? l.BackColor : GetSysColor(COLOR_BTNFACE);
  COLORREF text = l.UseCustomColors ? l.FontColor : GetSysColor(COLOR_BTNTEXT);
  COLORREF hotText = l.UseCustomColors ? l.FontHighlightColor : GetSysColor(COLOR_HOTLIGHT);
  COLORREF highlight = l.UseCustomColors ? l.HighlightColor : GetSysColor(COLOR_HIGHLIGHT);
  // The face moves toward the highlight by weight 96 of 255 while pressed and by 32 under the
  // pointer.
  const COLORREF face = pressed ? mix(back, highlight, 96) : (s.hot ? mix(back, highlight, 32) : back);
  fillRect(dc, r, face);
  // The frame: the caption's colour, faint; the pointer's highlight when hot;
  // twice as thick on the default button.
  const COLORREF edge = s.hot || pressed ? highlight : mix(back, text, 110);
  frame(dc, r, (s.isDefault ? 2 : 1) * line, edge);

  const int pad = scale.px96(4);
  RECT inner = r;
  InflateRect(&inner, -pad, 0);
  // Pressing shifts the icon and caption right and down by one line, so the content looks pushed
  // in while the frame stays put.
  if (pressed) OffsetRect(&inner, line, line);
  if (s.icon) {
    const int size = scale.px96(16);
    const int top = inner.top + (inner.bottom - inner.top - size) / 2;
    DrawIconEx(dc, inner.left, top, s.icon, size, size, 0, nullptr, DI_NORMAL);
    inner.left += size + pad;
  }
  const std::u16string caption = windowText(d.hwndItem);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  format |= l.CaptionAlign == 1 ? DT_LEFT : l.CaptionAlign == 2 ? DT_RIGHT : DT_CENTER;
  if (d.itemState & ODS_NOACCEL) format |= DT_HIDEPREFIX;
  SetBkMode(dc, TRANSPARENT);
  // A disabled caption is a blend of the face and text colours, faint but readable.
  SetTextColor(dc, disabled ? mix(back, text, 100) : (s.hot ? hotText : text));
  Selected font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(d.hwndItem, WM_GETFONT, 0, 0)));
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(caption.c_str()),
            static_cast<int>(caption.size()), &inner, format);

  // DrawFocusRect XORs its dotted pattern with the DC's text and background colours, so these are
  // set first. The rectangle sits three lines inside the edge, clear of the default button's
  // double frame.
  if (focused && !(d.itemState & ODS_NOFOCUSRECT)) {
    RECT f = r;
    InflateRect(&f, -3 * line, -3 * line);
    SetTextColor(dc, text);
    SetBkColor(dc, face);
    DrawFocusRect(dc, &f);
  }
}

// An empty text destroys the tip. Otherwise the tip is created once, owned by the button's parent,
// and later texts only update the tool. TTF_IDISHWND makes uId the button's handle, and
// TTF_SUBCLASS lets the tip watch the button's mouse messages itself.
void updateTip(HWND button, ButtonState& s) {
  if (s.tipText.empty()) {
    if (s.tip) DestroyWindow(s.tip);
    s.tip = nullptr;
    return;
  }
  TOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = GetParent(button);
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  ti.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(s.tipText.c_str()));
  if (!s.tip) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    s.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_BALLOON | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetParent(button),
                            nullptr, nullptr, nullptr);
    if (!s.tip) return;
    SendMessageW(s.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  } else {
    SendMessageW(s.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  SendMessageW(s.tip, TTM_SETTIPBKCOLOR, s.look.ToolTipBackColor, 0);
  SendMessageW(s.tip, TTM_SETTIPTEXTCOLOR, s.look.ToolTipForeColor, 0);
}

LRESULT CALLBACK buttonProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* s = reinterpret_cast<ButtonState*>(data);
  switch (msg) {
    case WM_GETDLGCODE:
      // A push button to the dialog manager, so that Enter presses the
      // focused or the default one.
      return DLGC_BUTTON | (s->isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE: {
      // The dialog manager moves the default between push buttons by their
      // style; the button stays owner-drawn and only remembers it.
      s->isDefault = (wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      // If the type bits were passed on unchanged, BS_DEFPUSHBUTTON would replace BS_OWNERDRAW and
      // the system would draw the button. They are swapped for BS_OWNERDRAW instead, and the
      // redraw shows the new frame thickness.
      const LRESULT r =
          DefSubclassProc(wnd, msg, (wp & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lp);
      InvalidateRect(wnd, nullptr, FALSE);
      return r;
    }
    case BM_CLICK:
      // A disabled button is not pressed by a program either.
      if (!IsWindowEnabled(wnd)) return 0;
      break;
    case WM_MOUSEMOVE:
      // WM_MOUSELEAVE tracking is one-shot, so it is requested on the first move after entering;
      // WM_MOUSELEAVE clears hot, so the next entry requests it again.
      if (!s->hot) {
        s->hot = true;
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, wnd, 0};
        TrackMouseEvent(&t);
        InvalidateRect(wnd, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      s->hot = false;
      InvalidateRect(wnd, nullptr, FALSE);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      s->mouseTaken = false;
      if (!IsWindowEnabled(wnd)) break;
      SendMessageW(GetParent(wnd), WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(wnd), kThemedButtonMouseDown),
                   reinterpret_cast<LPARAM>(wnd));
      // The handler may have destroyed the button, and its WM_NCDESTROY has then deleted s, so s
      // is not touched again.
      if (!IsWindow(wnd)) return 0;
      // When DragWindowByButton took the mouse, the default handling is skipped, so the button
      // neither captures the mouse nor draws itself pressed.
      if (s->mouseTaken) {
        s->mouseTaken = false;
        return 0;
      }
      break;
    }
    case WM_SETCURSOR:
      if (s->look.MousePointer && LOWORD(lp) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, s->look.MousePointer));
        return TRUE;
      }
      break;
    case WM_SETTEXT:
    case WM_ENABLE: {
      const LRESULT r = DefSubclassProc(wnd, msg, wp, lp);
      InvalidateRect(wnd, nullptr, FALSE);
      return r;
    }
    case WM_NCDESTROY:
      // The icon is not freed, because the caller owns it. The subclass is removed before the last
      // DefSubclassProc call, which still forwards the message.
      if (s->tip) DestroyWindow(s->tip);
      RemovePropW(wnd, kStateProp);
      RemoveWindowSubclass(wnd, buttonProc, kButtonSubclass);
      delete s;
      return DefSubclassProc(wnd, msg, wp, lp);
  }
  return DefSubclassProc(wnd, msg, wp, lp);
}

// On the parent: draws its themed buttons; every other message goes on.
LRESULT CALLBACK parentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  // Only buttons that carry the state property are drawn here; WM_DRAWITEM for any other
  // owner-drawn control goes on to the parent's own procedure.
  if (msg == WM_DRAWITEM) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    if (d && d->CtlType == ODT_BUTTON) {
      if (ButtonState* s = stateOf(d->hwndItem)) {
        draw(*d, *s);
        return TRUE;
      }
    }
  } else if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(wnd, parentProc, kParentSubclass);
  }
  return DefSubclassProc(wnd, msg, wp, lp);
}

}  // namespace

HWND CreateThemedButton(HWND parent, int id, const std::u16string& caption, int x, int y,
                        int width, int height, const std::u16string& name, DWORD style) {
  SetWindowSubclass(parent, parentProc, kParentSubclass, 0);
  HWND b = CreateWindowExW(0, L"BUTTON", reinterpret_cast<const wchar_t*>(caption.c_str()),
                           WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | style, x, y, width, height,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                           nullptr);
  if (!b) return nullptr;
  // If either attachment fails, the button is destroyed and nullptr is returned, so no button ever
  // exists without its state.
  auto* s = new ButtonState;
  s->name = name;
  if (!SetPropW(b, kStateProp, s) ||
      !SetWindowSubclass(b, buttonProc, kButtonSubclass, reinterpret_cast<DWORD_PTR>(s))) {
    RemovePropW(b, kStateProp);
    delete s;
    DestroyWindow(b);
    return nullptr;
  }
  SendMessageW(b, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
  return b;
}

bool IsThemedButton(HWND wnd) { return stateOf(wnd) != nullptr; }

std::u16string ThemedButtonName(HWND button) {
  const ButtonState* s = stateOf(button);
  return s ? s->name : std::u16string();
}

ThemedButtonLook GetThemedButtonLook(HWND button) {
  const ButtonState* s = stateOf(button);
  return s ? s->look : ThemedButtonLook{};
}

void SetThemedButtonLook(HWND button, const ThemedButtonLook& look) {
  ButtonState* s = stateOf(button);
  if (!s) return;
  s->look = look;
  if (s->tip) {
    SendMessageW(s->tip, TTM_SETTIPBKCOLOR, look.ToolTipBackColor, 0);
    SendMessageW(s->tip, TTM_SETTIPTEXTCOLOR, look.ToolTipForeColor, 0);
  }
  InvalidateRect(button, nullptr, FALSE);
}

void SetThemedButtonIcon(HWND button, HICON icon) {
  if (ButtonState* s = stateOf(button)) {
    s->icon = icon;
    InvalidateRect(button, nullptr, FALSE);
  }
}

void SetThemedButtonToolTip(HWND button, const std::u16string& text) {
  if (ButtonState* s = stateOf(button)) {
    s->tipText = text;
    updateTip(button, *s);
  }
}

// mouseTaken makes buttonProc skip its press once this returns, and hot is cleared because the
// pointer leaves during the drag. The sent WM_NCLBUTTONDOWN returns only when the system's move
// loop ends, and the button is then repainted.
void DragWindowByButton(HWND button) {
  ButtonState* s = stateOf(button);
  if (!s) return;
  s->mouseTaken = true;
  s->hot = false;
  HWND top = GetAncestor(button, GA_ROOT);
  ReleaseCapture();
  // The system's own move loop, as a drag on a caption bar starts it.
  SendMessageW(top, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  InvalidateRect(button, nullptr, FALSE);
}

}  // namespace qav::win
