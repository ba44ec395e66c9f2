// uDownloader: the download control of the update window. A child window with
// a caption line, a percentage bar and a byte-count line; it fetches one
// address asynchronously into a temporary file (WinHTTP on a worker thread,
// polled by a window timer, so the program's windows stay alive) and copies
// the data to the local file at the end. It reports through three events.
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

// Where a transfer stands (the numbers are the design's status codes).
enum class DownloadStatus : int { Error = 0, Receiving = 5, Complete = 6 };

// The transfer's status record.
struct AsyncProp {
  std::u16string dataFile;   // the temporary file holding the received data
  uint64_t received = 0;
  uint64_t expected = 0;     // 0: the server announced no length
  DownloadStatus status = DownloadStatus::Error;
};

class uDownloader final : public win::WindowBase {
 public:
  uDownloader();
  ~uDownloader() override;

  // Creates the control as a child of parent.
  HWND create(HWND parent, int id, const Theme& theme);

  // Starts fetching target into a temporary file; returns at once. A transfer
  // that cannot start raises AsyncReadError at once.
  void DownLoadFile(const std::u16string& target, const std::u16string& localName);
  // Breaks the running transfer off; no event follows.
  void CancelAsyncRead();
  bool busy() const;

  // Draws the bar at p percent with its "#.0" text; returns p rounded.
  int DrawProgress(double p);

  std::function<void(const AsyncProp&)> AsyncReadComplete;
  std::function<void(const AsyncProp&)> AsyncReadProgress;
  std::function<void(const std::u16string&)> AsyncReadError;
  // Asked before the data is copied to the local file; false fails the
  // transfer with "下載階段發生錯誤！" and nothing reaches the local file.
  std::function<bool(const AsyncProp&)> AcceptData;

  std::u16string m_RemoteFileName;
  std::u16string m_LocalFileName;

 private:
  bool onInit() override;
  void onDestroy() override { CancelAsyncRead(); }
  bool onEraseBackground(HDC dc) override;
  HBRUSH onCtlColor(UINT msg, HDC dc, HWND control) override;
  bool onDrawItem(const DRAWITEMSTRUCT& item) override;
  void onTimer(UINT_PTR id) override;
  bool onSize(int width, int height) override;
  void paintBar(HDC dc);
  void showCounts(const AsyncProp& prop);
  void finish();
  void fail(const std::u16string& message);
  void removeTemp();

  HWND label1_ = nullptr, label2_ = nullptr, bar_ = nullptr;
  Theme theme_;
  win::ScopedBrush backBrush_;
  double percent_ = 0;
  std::unique_ptr<HttpGet> http_;
  win::ScopedHandle tempFile_;
  std::u16string tempPath_;
  uint64_t lastReceived_ = UINT64_MAX;
};

}  // namespace qav::app
