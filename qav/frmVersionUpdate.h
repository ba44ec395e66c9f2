// frm_工具_版本更新: the update window. It asks the update service for the
// newest version, reports it, offers the download of a newer release through
// its download control and hands an upgrade to the updater Start.exe.
//
// show() returns at once: the check and the download run in the background
// and report through the window's timers, so the main window never freezes.
// While the window is visible the program's other windows are disabled, as
// under a modal window; in silent mode the window stays hidden (and the main
// window usable) unless there is a release to offer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "theme.h"

namespace qav::app {

class HttpGet;
class uDownloader;
struct AsyncProp;

class frm_工具_版本更新 {
 public:
  static frm_工具_版本更新& instance();

  // Set by the caller before each showing.
  std::u16string myTitle;
  bool hideMode = false;

  // Opens the window (or brings it forward when it is open).
  void show(HWND owner);
  HWND hwnd() const { return wnd_; }

  // 1 newer release, 0 not newer, -1 no information, -2 while the check runs.
  int checkResult() const { return checkResult_; }

 private:
  frm_工具_版本更新();
  ~frm_工具_版本更新();
  friend LRESULT CALLBACK updateWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void onCreate();
  void onCommand(int id, int code);
  void onTimer(UINT_PTR id);
  void onClose();
  void layout();

  void startCheck();
  void finishCheck();
  void report();
  void 其他表單(bool enable);
  void saveAutoDetect();
  void downloadClicked();
  void downloadEnded(const std::u16string& outcome);
  bool acceptRelease(const AsyncProp& prop);
  void setVisible(bool visible);

  HWND wnd_ = nullptr, owner_ = nullptr;
  HWND title_ = nullptr, msg_ = nullptr, check_ = nullptr, download_ = nullptr, ok_ = nullptr;
  std::unique_ptr<uDownloader> downloader_;
  std::unique_ptr<HttpGet> http_;
  Theme theme_;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  bool downloading_ = false;

  int checkResult_ = -1;
  int32_t versionNumber_ = 0;
  std::u16string serviceAddress_;
  std::u16string newVersionText_;
  std::u16string downloadUrl_;
  std::u16string editionLabel_;
  std::u16string downloadTarget_;
  std::u16string releaseSignature_;  // sig= of the answer
  std::u16string refusal_;           // why the last release was refused, for the user
};

}  // namespace qav::app
