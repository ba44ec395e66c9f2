/*
 * Routes the messages of created windows and modal dialogs to WindowBase's virtual hooks. bind
 * stores the object in GWLP_USERDATA or DWLP_USER, on WM_NCCREATE for a window and on
 * WM_INITDIALOG for a dialog; windowProc and dialogProc read it back from there. dispatchGuarded
 * runs dispatch inside a catch-all and unbinds on WM_NCDESTROY. dispatch maps each message to its
 * hook and passes anything a hook declines to onMessage, while controls given to subclass() reach
 * onControlMessage through controlProc.
 */
#include "window_base_win.h"

#include <commctrl.h>


#include "text_win.h"

namespace qav::win {
namespace {

constexpr UINT_PTR kSubclassId = 0x51B0;

// WM_CTLCOLORMSGBOX ... WM_CTLCOLORSTATIC are consecutive.
bool isCtlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

// Messages whose dialog-procedure return value is the result itself; for any
// other the dialog manager reads the result from DWLP_MSGRESULT.
bool resultIsReturned(UINT msg) {
  if (isCtlColor(msg)) return true;
  switch (msg) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
  }
  return false;
}

}  // namespace

WindowBase::~WindowBase() {
  // A window that outlives its object would call into freed memory.
  if (wnd_) {
    SetWindowLongPtrW(wnd_, dialog_ ? DWLP_USER : GWLP_USERDATA, 0);
    // A created window is destroyed with its object, whereas a dialog is only unbound.
    if (!dialog_) DestroyWindow(wnd_);
  }
}

void WindowBase::registerClass(HINSTANCE instance, const wchar_t* className, HICON icon,
                               HICON smallIcon, const wchar_t* menu) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = smallIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  wc.lpszMenuName = menu;
  RegisterClassExW(&wc);  // a second registration fails harmlessly
}

HWND WindowBase::createWindow(HINSTANCE instance, const wchar_t* className,
                              const std::u16string& text, DWORD style, DWORD exStyle,
                              HWND parent, HMENU menuOrId, Placement at) {
  dialog_ = false;
  // bind runs from WM_NCCREATE inside this call and sets wnd_. If creation then fails, as when
  // onInit refuses WM_CREATE, WM_NCDESTROY clears wnd_ again and nullptr is returned.
  CreateWindowExW(exStyle, className, W(text), style, at.x, at.y, at.width, at.height, parent,
                  menuOrId, instance, this);
  return wnd_;
}

INT_PTR WindowBase::runDialog(HINSTANCE instance, int templateId, HWND owner) {
  dialog_ = true;
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, dialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void WindowBase::bind(HWND wnd) {
  wnd_ = wnd;
  scale_.dpi = windowDpi(wnd);
  SetWindowLongPtrW(wnd, dialog_ ? DWLP_USER : GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK WindowBase::windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages sent before WM_NCCREATE find no pointer yet and go straight to DefWindowProcW.
  auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (self) self->bind(wnd);
  }
  LRESULT result = 0;
  if (self && self->dispatchGuarded(msg, wp, lp, result)) return result;
  return DefWindowProcW(wnd, msg, wp, lp);
}

INT_PTR CALLBACK WindowBase::dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<WindowBase*>(lp);
    self->bind(dlg);
  }
  LRESULT result = 0;
  // FALSE makes the dialog manager do its default handling. A handled message returns TRUE and
  // leaves its result in DWLP_MSGRESULT, unless the message's return value is itself the result.
  if (!self || !self->dispatchGuarded(msg, wp, lp, result)) return FALSE;
  if (resultIsReturned(msg)) return result;
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, result);
  return TRUE;
}

bool WindowBase::dispatchGuarded(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // An exception must not unwind through the system's frames: it would skip
  // them half done. The message is left to the default procedure instead.
  bool handled = false;
  try {
    handled = dispatch(msg, wp, lp, result);
  } catch (...) {
    handled = false;
  }
  // After WM_NCDESTROY no message may reach the object, so the pointer slot is cleared and wnd_ is
  // reset, which also keeps the destructor from touching the destroyed window.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(wnd_, dialog_ ? DWLP_USER : GWLP_USERDATA, 0);
    wnd_ = nullptr;
  }
  return handled;
}

bool WindowBase::dispatch(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // A null brush gives onMessage a chance before the system's colours apply.
  if (isCtlColor(msg)) {
    HBRUSH brush = onCtlColor(msg, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    if (!brush) return onMessage(msg, wp, lp, result);
    result = reinterpret_cast<LRESULT>(brush);
    return true;
  }
  switch (msg) {
    case WM_CREATE:
      // Returning -1 from WM_CREATE makes CreateWindowExW fail and destroy the window.
      result = onInit() ? 0 : -1;
      return true;
    case WM_INITDIALOG:
      result = onInit() ? TRUE : FALSE;
      return true;
    case WM_COMMAND:
      onCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      result = 0;
      return true;
    case WM_PAINT: {
      if (!ownPaint_) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd_, &ps);
      onPaint(dc);
      EndPaint(wnd_, &ps);
      result = 0;
      return true;
    }
    case WM_ERASEBKGND:
      if (!onEraseBackground(reinterpret_cast<HDC>(wp))) break;
      result = 1;
      return true;
    case WM_SETCURSOR:
      if (!onSetCursor(reinterpret_cast<HWND>(wp))) break;
      result = TRUE;
      return true;
    case WM_DRAWITEM:
      if (!onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp))) break;
      result = TRUE;
      return true;
    case WM_SIZE:
      if (!onSize(LOWORD(lp), HIWORD(lp))) break;
      result = 0;
      return true;
    case WM_TIMER:
      // A non-zero lParam is the timer's own procedure, which the default procedure calls.
      if (lp) break;  // a timer with a procedure of its own
      onTimer(wp);
      result = 0;
      return true;
    case WM_DPICHANGED:
      // HIWORD is the new vertical DPI, and dropping the font makes uiFont() build it again at the
      // new size. A declining onDpiChanged returns false directly, so onMessage is not asked.
      scale_.dpi = HIWORD(wp);
      uiFont_.reset();
      if (!onDpiChanged(reinterpret_cast<const RECT*>(lp))) return false;
      result = 0;
      return true;
    case WM_CLOSE:
      if (!onClose()) break;
      result = 0;
      return true;
    case WM_DESTROY:
      // WM_DESTROY, like every unmatched or declined case, goes on to onMessage.
      onDestroy();
      break;
  }
  return onMessage(msg, wp, lp, result);
}

bool WindowBase::subclass(HWND control) {
  return control &&
         SetWindowSubclass(control, controlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK WindowBase::controlProc(HWND control, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                         DWORD_PTR data) {
  auto* self = reinterpret_cast<WindowBase*>(data);
  // The subclass is removed before the handler runs, and DefSubclassProc still forwards this last
  // message.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(control, controlProc, kSubclassId);
  LRESULT result = 0;
  bool handled = false;
  try {
    handled = self->onControlMessage(control, msg, wp, lp, result);
  } catch (...) {
    handled = false;
  }
  return handled ? result : DefSubclassProc(control, msg, wp, lp);
}

LRESULT WindowBase::controlDefault(HWND control, UINT msg, WPARAM wp, LPARAM lp) {
  return DefSubclassProc(control, msg, wp, lp);
}

void WindowBase::enable(int id, bool on) const {
  HWND w = item(id);
  // EnableWindow is called only when the state differs, so no WM_ENABLE is sent for nothing.
  if ((IsWindowEnabled(w) != FALSE) != on) EnableWindow(w, on);
}

void WindowBase::check(int id, bool on) const {
  CheckDlgButton(wnd_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool WindowBase::checked(int id) const { return IsDlgButtonChecked(wnd_, id) == BST_CHECKED; }

void WindowBase::show(int id, bool visible) const {
  ShowWindow(item(id), visible ? SW_SHOW : SW_HIDE);
}

HWND WindowBase::addControl(const wchar_t* className, int id, const std::u16string& text,
                            DWORD style) {
  // The control is created at zero size for the caller to place, and it gets uiFont() at the
  // window's current DPI.
  HWND c = CreateWindowExW(0, className, W(text), WS_CHILD | style, 0, 0, 0, 0, wnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(wnd_, GWLP_HINSTANCE)),
                           nullptr);
  if (c) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
  return c;
}

HWND WindowBase::takeOwnerIcons() const {
  HWND owner = GetWindow(wnd_, GW_OWNER);
  if (owner) {
    SendMessageW(wnd_, WM_SETICON, ICON_BIG, GetClassLongPtrW(owner, GCLP_HICON));
    SendMessageW(wnd_, WM_SETICON, ICON_SMALL, GetClassLongPtrW(owner, GCLP_HICONSM));
  }
  return owner;
}

HFONT WindowBase::uiFont() {
  // The font is made on first use and kept until WM_DPICHANGED resets it.
  if (!uiFont_) uiFont_.reset(createFont(12, scale_));
  return uiFont_;
}

void WindowBase::setDialogResult(LRESULT result) const {
  SetWindowLongPtrW(wnd_, DWLP_MSGRESULT, result);
}

}  // namespace qav::win
