// Resource IDs of the message and input boxes (frm_uBox_MsgBox,
// frm_uBox_InputBox). Their buttons are made at run time and carry the result
// code of their caption as ID (IDOK 1 ... IDNO 7, the system's own numbers),
// and the prompt is control 65535, as in the system's message box, so that a
// window driver answers both kinds alike.
#pragma once

#define IDD_UBOX_MSGBOX 400
#define IDD_UBOX_INPUTBOX 401

#define IDC_UBOX_PROMPT 65535  // Label1
#define IDC_UBOX_IMAGE 4001    // Image1
#define IDC_UBOX_TEXT 4002     // Text1 (input box)
#define IDC_UBOX_STRIP 4003    // cmd標題列, the title strip
