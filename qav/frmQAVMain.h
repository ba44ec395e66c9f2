// The main window: five menu commands, the progress labels and bars, the
// output label, and the file list that the next pack writes. A restore reads
// into a header of its own and leaves the file list as it is.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "archive.h"
#include "engine.h"
#include "window_base_win.h"

namespace qav::app {

class frm_工具_版本更新;

// The files the next pack writes: their header (with the last confirmed
// settings), the folder their paths are relative to, where the archive is
// proposed and under which name.
struct FileList {
  ArchiveHeader header;
  std::u16string sourceFolder;
  std::u16string outputFolder;
  std::u16string defaultBaseName;
};

class MainWindow final : public win::WindowBase {
 public:
  MainWindow();
  ~MainWindow() override;

  // Creates the window and runs its load sequence (colour, caption, file
  // association, SendTo entry); does not show it.
  bool create(HINSTANCE instance);

  // Builds the entry table from "folder NUL name1 NUL name2 ..." or one full
  // path; a named folder brings its whole tree (one folder alone: what it
  // holds). Returns the number of entries, 0 when something could not be
  // listed or is a link (the user has been told which).
  int 設定檔案資料(const std::u16string& selection);
  // Opens the package settings and packs from there.
  void 儲存檔案();
  // Restores an archive: asks for the folder unless 從子文件啟動 is set.
  void 還原檔案(const std::u16string& archivePath, int chunkKB);
  // Writes the file list's header and files to outputPath.
  // Returns false when it failed (the user has been told why).
  bool 存成集裝檔(const std::u16string& outputPath, int chunkKB);
  // Fills a bar to `percent` and returns it rounded.
  int Pgb(int barId, double percent);

  // Set for a restore from the command line: into a folder beside the archive.
  bool 從子文件啟動 = false;

  const FileList& fileList() const { return list_; }
  bool busy() const { return busy_; }

  // Opens the update window: visibly from the menu, silently at start.
  void showUpdateWindow(bool silent);

  // The file association and the SendTo entry are written on a thread of their
  // own at creation; the program waits for it before it ends.
  void waitForShellTies();

 private:
  friend class WindowProgress;
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  bool onDpiChanged(const RECT* suggested) override;
  void onDestroy() override { PostQuitMessage(0); }
  HBRUSH onCtlColor(UINT msg, HDC dc, HWND control) override;
  bool onSetCursor(HWND over) override;
  bool onClose() override;
  bool onEraseBackground(HDC dc) override;

  void load();
  static DWORD WINAPI tieIntoShell(void* productName);
  void layout();
  void pickAndPack();
  void pickFolderAndPack();
  void packDropped(HDROP drop);
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void pickAndRestore();
  void openOutputLocation();
  // The status lines, bars and output place show the last run only: a run
  // starts from the idle captions, and one that did not end says so.
  void beginStatus();
  void endStatus(const EngineError& error);
  void setBusy(bool busy);
  void showError(const std::u16string& text);
  void setText(int id, const std::u16string& text);

  HINSTANCE instance_ = nullptr;
  FileList list_;
  COLORREF backColour_ = RGB(224, 255, 240);
  win::ScopedBrush backBrush_;
  win::ScopedFont titleFont_;
  win::ScopedIcon icon_;
  COLORREF emailColour_ = RGB(128, 128, 128);
  COLORREF outputColour_ = RGB(0, 0, 255);
  HWND hoverControl_ = nullptr;
  // The thread that ties the program into the Explorer at start-up (the file
  // type and the SendTo entry), so that the window need not wait for it.
  win::ScopedHandle shellThread_;
  HWND bars_[2] = {};
  int barShown_[2] = {-1, -1};
  bool busy_ = false;
  bool quitRequested_ = false;
  Engine engine_;  // owns the one chunk buffer for packing and restoring
  std::unique_ptr<frm_工具_版本更新> update_;
};

}  // namespace qav::app
