// The program-wide colour theme and the raised look of the dialog windows.
//
// InitTheme builds the theme once per run from the main window's colour (qav
// after applying its "RGB" setting; Start from its rgb= switch, with
// ThemeBounds::Start). Every dialog then calls RaiseForm when it is loaded
// and whenever it is resized:
//   case WM_INITDIALOG: ... RaiseForm(dlg, 5); ...
//   case WM_SIZE:       RaiseForm(dlg, 5);
// RaiseForm paints the bevel into a bitmap kept as the window's background
// (drawn on WM_ERASEBKGND) and recolours the controls by kind, through the
// normal colour messages: labels (STATIC) get the base colour and
// ThemeLabelText; text and list boxes ThemeFieldBack and ThemeFieldText;
// themed buttons their look (title strips, whose name contains "標題列", the
// strip look, the move pointer and a left caption). A control the window
// colours itself is excluded with KeepOwnColours. The bevel's widths are
// pixels at 96 DPI and scale with the window's DPI.
#pragma once
#include <windows.h>

#include "theme.h"

namespace qav::win {

// Builds the theme from base; later calls replace it (the programs call it once).
void InitTheme(COLORREF base, ThemeBounds bounds = ThemeBounds::Qav);
// The theme; built from the system's button-face colour when InitTheme has
// not run yet.
const Theme& CurrentTheme();
// Clears the window to the theme's base colour, draws the bevel (width pixels at 96
// DPI, 0 meaning 8; variant 0 or another) as its persistent background and
// recolours its controls.
void RaiseForm(HWND window, int width = 0, int variant = 0);
// The raised look leaves this control's colours to its window.
void KeepOwnColours(HWND control);
// The look RaiseForm gives a themed button (a title strip's when titleStrip).
struct ThemedButtonLook;
ThemedButtonLook ThemedLookFor(const Theme& theme, bool titleStrip);

}  // namespace qav::win
