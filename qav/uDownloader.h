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
  bool lengthAnnounced = false;
  bool chunked = false;      // a chunked body that reached its end
  DownloadStatus status = DownloadStatus::Error;
  // At AcceptData: the received data, open so that nobody else can write it
  // (read it from its start); dataFile is then the local file made from it.
  HANDLE dataHandle = nullptr;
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
  // Asked once the data has been copied to the local file (prop.dataFile)
  // from the still-held received data (prop.dataHandle); false fails the
  // transfer with "下載階段發生錯誤！" and the local file is removed again.
  std::function<bool(const AsyncProp&)> AcceptData;

  std::u16string m_RemoteFileName;
  // The file to produce; with m_NeverReplace the first free name of
  // m_LocalFileName, "name (2).exe", ... (set to the name taken at the end).
  std::u16string m_LocalFileName;
  bool m_NeverReplace = false;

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
  bool placeData(HANDLE data, std::u16string& placed);

  HWND label1_ = nullptr, label2_ = nullptr, bar_ = nullptr;
  Theme theme_;
  win::ScopedBrush backBrush_;
  double percent_ = 0;
  std::unique_ptr<HttpGet> http_;
  win::ScopedHandle tempFile_;
  std::u16string tempPath_;
  uint64_t lastReceived_ = UINT64_MAX;
  // Counts transfers started and broken off: a finishing transfer that finds
  // it changed was overtaken while it yielded and must touch nothing more.
  unsigned transfer_ = 0;
};

}  // namespace qav::app
