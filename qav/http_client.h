// One HTTP GET through the system's WinHTTP, run on a worker thread so that
// the windows stay alive: the caller polls its state (from a timer or a wait
// that handles window messages). The body goes into memory (a version answer,
// with a size limit) or into an open file (a download).
//
// WinHTTP rather than the older internet functions: it takes the user's proxy
// settings without the browser's cache (every request reaches the server), it
// checks https certificates, and its time-outs are per phase, so "no data for
// 15 seconds" is a time-out of its own.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "window_win.h"

namespace qav::app {

class HttpGet {
 public:
  enum class State { Idle, Running, Done, Failed, Cancelled };

  HttpGet();
  ~HttpGet();  // breaks off a running transfer and waits for its thread
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

  // Starts fetching url. file: where the body goes (nullptr: into memory);
  // maxBytes: a larger body fails. False when the address is unusable or the
  // thread cannot start (the state is then Failed).
  bool start(const std::u16string& url, HANDLE file, uint64_t maxBytes);
  // Breaks the transfer off; the state becomes Cancelled.
  void cancel();
  // Waits until the transfer has ended.
  void join();

  State state() const { return state_.load(); }
  uint64_t received() const { return received_.load(); }
  uint64_t expected() const { return expected_.load(); }  // 0: not announced
  int statusCode() const { return status_.load(); }
  // The body fetched into memory (valid once Done).
  const std::string& body() const { return body_; }

  // Time-outs in milliseconds (connect, and the longest wait for data).
  static constexpr int kConnectMs = 10000;
  static constexpr int kDataMs = 15000;

 private:
  static DWORD WINAPI threadMain(void* self);
  void run();
  void closeHandles();

  std::u16string url_;
  HANDLE file_ = nullptr;
  uint64_t maxBytes_ = 0;
  win::ScopedHandle thread_;
  CRITICAL_SECTION lock_;
  void* session_ = nullptr;
  void* connection_ = nullptr;
  void* request_ = nullptr;
  std::atomic<State> state_{State::Idle};
  std::atomic<bool> cancelled_{false};
  std::atomic<uint64_t> received_{0}, expected_{0};
  std::atomic<int> status_{0};
  std::string body_;
};

}  // namespace qav::app
