// uBox: the program's own message and input boxes, in place of the system's.
// Same buttons codes and result codes as the system's message box (see the
// core's ubox.h), drawn with themed buttons in the raised look, with an
// optional countdown, a title strip that drags the box, and arrow keys that
// move round the button row. The box's window text is its title, so the task
// bar, screen readers and window drivers name it; its prompt is control 65535
// and its buttons carry their result codes as IDs.
//
//   uBox box(ownerWindow);
//   if (box.MsgBox(u"要覆蓋嗎？", 4 + 32 + 256, u"系統詢問") == kUBoxYes) ...
//   int ret = 0;  // in: buttons code - 1; out: the result code
//   std::u16string name = box.InputBox(u"名稱：", u"", u"預設", false, 0, &ret);
//
// Positions X and Y are twips on the screen; -1 centres the box in that
// direction. A wait above 0 counts down that many seconds in the caption and
// then closes the box with 2. A box whose owner is minimised, hidden, disabled
// or no longer a window still shows on top and returns its result.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "ubox.h"

namespace qav::app {

class uBox {
 public:
  explicit uBox(HWND owner = nullptr) : owner_(owner) {}

  HICON Image = nullptr;  // the picture for icon codes 192 and more; not owned
  COLORREF BackColor = GetSysColor(COLOR_BTNFACE);
  COLORREF ForeColor = RGB(0, 0, 0);  // prompt text

  // Returns the result code (1 確定 ... 7 否(&N); 2 for Esc and the countdown).
  int MsgBox(const std::u16string& prompt, int32_t buttons = 0,
             const std::u16string& title = u"系統訊息", int wait = 0, int x = -1, int y = -1);
  // ret on entry + 1 is the buttons code (0: 確定,取消); on return the result
  // code. Returns the text: the typed one on 確定 or Enter in the text field,
  // "" on 取消 or Esc, the default on other buttons and the countdown's end.
  // An empty title becomes " 系統詢問".
  std::u16string InputBox(const std::u16string& prompt, const std::u16string& title = u"",
                          const std::u16string& defaultText = u"", bool password = false,
                          int wait = 0, int* ret = nullptr, int x = -1, int y = -1);

 private:
  HWND owner_;
};

}  // namespace qav::app
