/*
 * Runs one HTTP GET on a worker thread that start() creates, and the caller polls the atomics from
 * its own thread. run() owns the WinHTTP calls while cancel() and the destructor can close the
 * same handles from outside, so the three handle fields are only touched under lock_. The body
 * goes either into body_ or into the caller's file. state_ is the last thing run() writes, so once
 * it reads Done, Failed or Cancelled the counters and the body are final.
 */
#include "http_client.h"

#include <winhttp.h>

#include "text_win.h"
#include "update_protocol.h"

namespace qav::app {

HttpGet::HttpGet() { InitializeCriticalSection(&lock_); }

HttpGet::~HttpGet() {
  cancel();
  join();
  DeleteCriticalSection(&lock_);
}

bool HttpGet::start(const std::u16string& url, HANDLE file, uint64_t maxBytes) {
  // Waits for any earlier transfer's thread before its fields are reused, so one object runs one
  // transfer at a time.
  join();
  url_ = url;
  file_ = file;
  maxBytes_ = maxBytes;
  body_.clear();
  received_ = 0;
  expected_ = 0;
  status_ = 0;
  cancelled_ = false;
  HttpUrl parsed;
  // Names under ".invalid" never exist: fail at once, without a name lookup.
  if (!parseHttpUrl(url, parsed) || isReservedInvalidHost(parsed.host)) {
    state_ = State::Failed;
    return false;
  }
  // Running is set before the thread exists, so a cancel() right after start() is not ignored.
  state_ = State::Running;
  thread_.reset(CreateThread(nullptr, 0, threadMain, this, 0, nullptr));
  if (!thread_) {
    state_ = State::Failed;
    return false;
  }
  return true;
}

void HttpGet::cancel() {
  // Closing the handles after the transfer has ended would do nothing, so an idle or finished
  // object is left alone.
  if (state_ != State::Running) return;
  // Set before the handles close, so run() reads it as soon as its blocked call fails.
  cancelled_ = true;
  // Closing the handles makes a blocked WinHTTP call return at once.
  closeHandles();
}

void HttpGet::join() {
  if (!thread_) return;
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

void HttpGet::closeHandles() {
  // Both threads call this, so it runs under the lock. Nulling the fields makes a second call do
  // nothing.
  EnterCriticalSection(&lock_);
  if (request_) WinHttpCloseHandle(request_);
  if (connection_) WinHttpCloseHandle(connection_);
  if (session_) WinHttpCloseHandle(session_);
  request_ = connection_ = session_ = nullptr;
  LeaveCriticalSection(&lock_);
}

DWORD WINAPI HttpGet::threadMain(void* self) {
  static_cast<HttpGet*>(self)->run();
  return 0;
}

void HttpGet::run() {
  HttpUrl url;
  // start() has already checked this address, so the result is not needed.
  parseHttpUrl(url_, url);
  bool ok = false;

  // The user's proxy settings; without any, the system's default.
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
  const bool haveIe = WinHttpGetIEProxyConfigForCurrentUser(&ie);
  const bool named = haveIe && ie.lpszProxy && *ie.lpszProxy;
  HINTERNET session = WinHttpOpen(L"QAV", named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                                                : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  named ? ie.lpszProxy : WINHTTP_NO_PROXY_NAME,
                                  named && ie.lpszProxyBypass ? ie.lpszProxyBypass
                                                              : WINHTTP_NO_PROXY_BYPASS,
                                  0);
  // WinHTTP allocates the proxy strings, and the caller frees them with GlobalFree.
  if (haveIe) {
    if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
    if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
    if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);
  }
  // The handles are created and stored under the lock. A cancel() that came before this point
  // found no session, so cancelled_ is checked again here. The session is then still closed at the
  // end of run().
  EnterCriticalSection(&lock_);
  session_ = session;
  HINTERNET connection = nullptr, request = nullptr;
  if (session && !cancelled_) {
    WinHttpSetTimeouts(session, kConnectMs, kConnectMs, kDataMs, kDataMs);
    connection = WinHttpConnect(session, win::W(url.host), static_cast<INTERNET_PORT>(url.port), 0);
    connection_ = connection;
    if (connection)
      request = WinHttpOpenRequest(connection, L"GET", win::W(url.path), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   url.https ? WINHTTP_FLAG_SECURE : 0);
    request_ = request;
    if (request) {
      // The wait for the response's headers has a time-out of its own (90 s
      // unless set): no data for kDataMs there either.
      DWORD ms = kDataMs;
      WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    }
  }
  LeaveCriticalSection(&lock_);

  // A header length of -1 tells WinHTTP the header string is null-terminated.
  if (request && !cancelled_ &&
      WinHttpSendRequest(request, L"Cache-Control: no-cache\r\nPragma: no-cache\r\n",
                         static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
      WinHttpReceiveResponse(request, nullptr)) {
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    status_ = static_cast<int>(status);
    wchar_t lengthText[32] = {};
    size = sizeof lengthText;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            lengthText, &size, WINHTTP_NO_HEADER_INDEX)) {
      uint64_t n = 0;
      // Reads the leading digits only, and stops growing once the value reaches 2^50, so a huge
      // header cannot overflow. For example, "1048576" gives 1048576.
      for (const wchar_t* p = lengthText; *p >= L'0' && *p <= L'9' && n < (1ull << 50); ++p)
        n = n * 10 + static_cast<uint64_t>(*p - L'0');
      expected_ = n;
    }
    // A status other than 200, or an announced length over the limit, fails before any data is
    // read. An unannounced length (0) always passes this test.
    ok = status == 200 && expected_ <= maxBytes_;
    std::string chunk(64 * 1024, '\0');
    char* buffer = chunk.data();
    while (ok && !cancelled_) {
      DWORD got = 0;
      if (!WinHttpReadData(request, buffer, static_cast<DWORD>(chunk.size()), &got)) {
        ok = false;
        break;
      }
      if (got == 0) break;  // end of the body
      // The limit is also checked against the bytes actually received, since the length may be
      // missing or wrong.
      if (received_ + got > maxBytes_) {
        ok = false;
        break;
      }
      if (file_) {
        DWORD written = 0;
        if (!WriteFile(file_, buffer, got, &written, nullptr) || written != got) {
          ok = false;
          break;
        }
      } else {
        body_.append(buffer, got);
      }
      received_ += got;
    }
  }
  // The handles are closed before the final state is stored, so a poller that sees the end never
  // races with a live request.
  closeHandles();
  if (cancelled_)
    state_ = State::Cancelled;
  else
    state_ = ok ? State::Done : State::Failed;
}

}  // namespace qav::app
