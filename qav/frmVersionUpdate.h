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
#include <functional>
#include <memory>
#include <string>

#include "theme.h"
#include "window_base_win.h"

namespace qav::app {

class HttpGet;
class uDownloader;
struct AsyncProp;
enum class DownloadStatus : int;

class frm_工具_版本更新 final : public win::WindowBase {
 public:
  frm_工具_版本更新();
  ~frm_工具_版本更新() override;

  // Set by the caller before each showing.
  std::u16string myTitle;
  bool hideMode = false;
  // Runs before an accepted release ends the program.
  std::function<void()> beforeExit;

  // Opens the window (or brings it forward when it is open).
  void show(HWND owner);

  // 1 newer release, 0 not newer, -1 no information, -2 while the check runs.
  int checkResult() const { return checkResult_; }

 private:
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  void onDestroy() override;
  bool onSize(int width, int height) override;
  void onTimer(UINT_PTR id) override;
  bool onControlMessage(HWND control, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool onClose() override;
  void layout();

  void startCheck();
  void finishCheck();
  void report();
  void 其他表單(bool enable);
  void saveAutoDetect();
  void downloadClicked();
  void downloadEnded(DownloadStatus outcome);
  bool acceptRelease(const AsyncProp& prop);
  void setVisible(bool visible);

  HWND owner_ = nullptr;
  HWND title_ = nullptr, msg_ = nullptr, check_ = nullptr, download_ = nullptr, ok_ = nullptr;
  std::unique_ptr<uDownloader> downloader_;
  std::unique_ptr<HttpGet> http_;
  Theme theme_;
  bool downloading_ = false;

  int checkResult_ = -1;
  int32_t versionNumber_ = 0;
  std::u16string serviceAddress_;
  std::u16string newVersionText_;
  std::u16string downloadUrl_;
  std::u16string editionLabel_;
  std::u16string downloadTarget_;
};

}  // namespace qav::app
