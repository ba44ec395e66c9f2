// frm_主標單: the updater's only window. A title line, a message line, a
// countdown bar and a row of buttons; when the countdown runs out the first
// button's action is taken. Shown modally: Show returns the result code of the
// button that closed it (1 立即執行/確定, 2 取消 or Esc, ...).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "theme.h"

namespace qav::start {

struct DialogTexts {
  std::u16string dialogTitle;
  std::u16string dialogMessage;
  bool showCountdown = false;
  int countdownTotal = 0;  // milliseconds
  std::u16string buttons;  // comma-separated captions (製作按鈕)
};

// Shows the window with the theme of `background` and waits until it closes.
int ShowMainForm(HINSTANCE instance, COLORREF background, const DialogTexts& texts);

}  // namespace qav::start
