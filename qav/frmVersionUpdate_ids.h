// Control IDs of the update window.
#pragma once
#define IDC_UPD_TITLE 2001       // cmd標題列: the title strip
#define IDC_UPD_MSG 2002         // lblMSG: the check's report
#define IDC_UPD_DOWNLOADER 2003  // uDownloader1
#define IDC_UPD_CHECK1 2004      // Check1: 啟動時偵測新版本
#define IDC_UPD_DOWNLOAD 2005    // cmd下載
#define IDC_UPD_OK 2006          // cmd確定
