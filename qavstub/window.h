// The stub's one window, frmQAV_self: a fixed-size dialog with the banner, the
// labels and the two bars, placed in twips as designed. Showing it posts the
// run (install()); closing it during the run only asks the run to stop.
#pragma once
#include <windows.h>

#include <string>

namespace qavstub {

// Creates and shows the window; false when it cannot be created.
bool createWindow(HINSTANCE instance, int show);

HWND item(int id);
void setText(int id, const std::u16string& text);
// The status line, then a pause of 0.2 s so that it can be read.
void status(const std::u16string& text);
// A failure: in the log (about subject, or the package's own file), and
// (unless unattended) a message under the title "程式執行失敗".
void failure(const std::u16string& text, const std::u16string& subject = {});

}  // namespace qavstub
