// Resource IDs of the About box frmQAVAbout. The comments give each
// control's name in the dialog's design.
#pragma once

#define IDD_QAVABOUT 500

#define IDC_ABOUT_TITLE 5001       // lblTitle
#define IDC_ABOUT_VERSION 5002     // lblVersion
#define IDC_ABOUT_LABEL4 5003      // Label4 "應用程式封裝工具", white over the picture
#define IDC_ABOUT_FRAME 5004       // Frame1 "作者聲明"
#define IDC_ABOUT_DISCLAIMER 5005  // lblDisclaimer
#define IDC_ABOUT_MAIL 5006        // Label1: the author's address, a mail link
#define IDC_ABOUT_SYSINFO 5007     // Command1 "系統資訊"
#define IDC_ABOUT_OK IDOK          // cmd_確定 "確定"
