// The themed push button: a real BUTTON control (owner-drawn) that the
// program draws itself, so that focus, Tab order, the default button, the "&"
// access key, Enter and Space, the accessibility name (its window text) and a
// window driver's BM_CLICK all behave as on any push button.
//
// Use:
//   HWND b = CreateThemedButton(dlg, IDOK, u"確定", x, y, w, h);
//   ThemedButtonLook look = GetThemedButtonLook(b);
//   look.UseCustomColors = true; look.BackColor = ...; SetThemedButtonLook(b, look);
//   SetThemedButtonToolTip(b, u"...");            // a balloon tip
// Caption and Enabled are the window's own: SetWindowTextW, EnableWindow.
// Notifications reach the parent as WM_COMMAND: BN_CLICKED on a click, and
// kThemedButtonMouseDown (in the high word) when the left mouse button goes
// down on it. A handler of the mouse-down that takes the mouse itself (a
// title strip that drags its window) calls DragWindowByButton, and the button
// then skips its own press.
// Rows of buttons grow at run time: create more of them. The parent is
// subclassed once, on the first button, to draw them (WM_DRAWITEM); its
// own window procedure stays free to handle every other message.
#pragma once
#include <windows.h>

#include <string>

namespace qav::win {

inline constexpr WORD kThemedButtonMouseDown = 0x0F01;

struct ThemedButtonLook {
  bool UseCustomColors = false;  // off: the system's button colours
  COLORREF BackColor = RGB(240, 240, 240);
  COLORREF FontColor = RGB(0, 0, 0);           // caption
  COLORREF HighlightColor = RGB(0, 120, 215);  // frame under the pointer, face when pressed
  COLORREF FontHighlightColor = RGB(0, 0, 0);  // caption under the pointer
  COLORREF ToolTipBackColor = RGB(255, 255, 225);
  COLORREF ToolTipForeColor = RGB(0, 0, 0);
  int Style = 8;         // the one look drawn: flat, a thin frame, a focus cue
  int CaptionAlign = 0;  // 0 centred, 1 left (title strips), 2 right
  LPCWSTR MousePointer = nullptr;  // a system cursor (IDC_SIZEALL, ...); nullptr the arrow
};

// A visible themed button; style adds to WS_CHILD | WS_VISIBLE | BS_OWNERDRAW
// (WS_TABSTOP by default). `name` is what the program calls the control
// (the raised look treats names containing "標題列" as title strips).
HWND CreateThemedButton(HWND parent, int id, const std::u16string& caption, int x, int y,
                        int width, int height, const std::u16string& name = u"",
                        DWORD style = WS_TABSTOP);
bool IsThemedButton(HWND wnd);
std::u16string ThemedButtonName(HWND button);
ThemedButtonLook GetThemedButtonLook(HWND button);
void SetThemedButtonLook(HWND button, const ThemedButtonLook& look);
// An icon drawn left of the caption at the small-icon size; the caller keeps
// owning it (it must outlive the button or be replaced first). nullptr: none.
void SetThemedButtonIcon(HWND button, HICON icon);
// A balloon tool tip in the look's tool-tip colours; "" removes it.
void SetThemedButtonToolTip(HWND button, const std::u16string& text);
// Called from a kThemedButtonMouseDown handler: drags the button's top-level
// window with the mouse until the button is released.
void DragWindowByButton(HWND button);

}  // namespace qav::win
