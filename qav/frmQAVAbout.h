// frmQAVAbout, the About box: the product and its author, the version from
// the program's own version resource, the terms of use, the author's mail
// link, and a button that starts the system's information tool.
#pragma once
#include <windows.h>

#include <string>

namespace qav::app {

// Shows the box modally over owner (whose icon and background colour it takes).
void ShowQAVAbout(HWND owner, COLORREF background);

// Starts the system information tool named in the local machine's registry,
// or tells the user (a box titled with the program title) that there is none.
// Returns true when the tool was started.
bool StartSysInfo(HWND owner);

// Reads one registry value as text (see the core's keyValueText); opens the
// key for reading only. False, and an empty value, when the key or value is
// missing or is of another type.
bool GetKeyValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                 std::u16string& value);

}  // namespace qav::app
