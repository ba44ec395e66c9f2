/*
 * Drives Windows GUI programs for end-to-end tests running under Wine. A Process object owns a
 * started or attached program and kills it when released. Top-level windows are found by filtering
 * an EnumWindows walk, and controls are read and driven through SendMessageTimeoutW with a 2 s
 * bound, falling back on the window system's own caption when a send fails; clicks and commands
 * are posted instead of sent. Message boxes are recognized by dialog class and text control.
 * Screenshots first wait until the target windows have nothing left to paint, then sleep one
 * display flush, and are written as uncompressed PNG files encoded here.
 */
#include "windriver.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <utility>

namespace windriver {
namespace {

// Bound for one message sent to another process: a hung program must not hang
// the test.
constexpr UINT kSendTimeoutMs = 2000;

// Reads the class name into a fixed 256-character buffer; a failed call returns 0 and yields an
// empty string, so a vanished window matches no wanted class.
std::wstring classOf(HWND wnd) {
  wchar_t buf[256];
  int n = GetClassNameW(wnd, buf, 256);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// The caption the window system keeps for a window; it never waits on the
// window's owner (unlike WM_GETTEXT).
std::wstring captionOf(HWND wnd) {
  wchar_t buf[1024];
  // InternalGetWindowText returns the count copied, truncated to fit 1024 characters with the
  // terminator; 0 or failure gives an empty string.
  int n = InternalGetWindowText(wnd, buf, 1024);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// For Prefix, substr clamps when have is shorter: have "Setup" with want "Setup - 1" compares
// "Setup" with want and fails. An empty want matches every text under Prefix and Contains, which
// describeWindows and saveScreenshot use to list all windows.
bool matches(std::wstring_view have, std::wstring_view want, Match how) {
  switch (how) {
    case Match::Exact:
      return have == want;
    case Match::Prefix:
      return have.substr(0, want.size()) == want;
    case Match::Contains:
      return have.find(want) != std::wstring_view::npos;
  }
  return false;
}

// Ordinal comparison with case ignored and no locale rules, so "BUTTON" equals "Button". Lengths
// are passed explicitly, so the views need no terminator.
bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring lastErrorText(const wchar_t* what) {
  // Read first, because any later call, FormatMessageW included, may overwrite the thread's last
  // error.
  DWORD err = GetLastError();
  wchar_t* msg = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
  // msg, which is why msg's address is passed as the buffer; msg stays null when the code has no
  // system text.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, err, 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  // The result reads like "OpenProcess failed, error 5: <system text>". Without system text it
  // ends after the number.
  std::wstring s = std::wstring(what) + L" failed, error " + std::to_wstring(err);
  if (msg) {
    s += L": ";
    s += msg;
    // The buffer came from the system allocator, so it goes back through LocalFree. The system
    // text ends in a line break, which is stripped so callers can append to it.
    LocalFree(msg);
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r')) s.pop_back();
  }
  return s;
}

// Negative durations clamp to 0, which turns a wait into a single poll.
DWORD toMs(Millis m) { return m.count() < 0 ? 0 : static_cast<DWORD>(m.count()); }

// Collects every descendant, not only direct children, because EnumChildWindows also walks
// children of children. The vector reaches the callback through LPARAM, and returning TRUE
// continues the walk.
std::vector<HWND> childWindows(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

// ---- texts and paths ------------------------------------------------------

std::wstring widen(std::string_view utf8) {
  // Empty input returns at once, because a zero length would make the conversion report 0 as a
  // failure. Otherwise the first call sizes the output and the second fills it. n counts UTF-16
  // units without a terminator, since the input length is explicit.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Uses the same two-call sizing as widen in the other direction, so n counts UTF-8 bytes.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

namespace {
// "/tmp/a" becomes "Z:\tmp\a". "//srv/share" becomes "\\srv\share" and gets no drive because it is
// a UNC path. "C:/x" only has its slash turned.
std::wstring toWindowsPath(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // Wine maps the Linux root to drive Z: in every prefix.
  if (!path.empty() && path[0] == L'\\' && (path.size() < 2 || path[1] != L'\\'))
    path.insert(0, L"Z:");
  return path;
}
}  // namespace

std::wstring windowsPath(std::string_view path) { return toWindowsPath(widen(path)); }

// Quotes one argument so the usual command-line parser splits it back unchanged. Non-empty
// arguments free of blanks and quotes pass as they are. An empty one becomes "" so it still counts
// as an argument.
std::wstring quoteArgument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  // Backslashes are counted instead of copied until the next character shows what they precede.
  // Before a quote each one is doubled and one more escapes the quote; anywhere else they stay
  // literal. Example: say "hi" becomes "say \"hi\"", while a\b stays a\b inside the quotes.
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      backslashes = 0;
    } else {
      out.append(backslashes, L'\\');
      backslashes = 0;
    }
    if (c != L'\\') out += c;
  }
  out.append(backslashes * 2, L'\\');  // they precede the closing quote
  out += L'"';
  return out;
}

// ---- processes ------------------------------------------------------------

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      pid_(std::exchange(other.pid_, 0)),
      error_(std::move(other.error_)) {}

// The self-check keeps release from killing and closing the very handle about to be taken over.
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Any program this object already holds is killed and its handle closed before the other one
    // is taken.
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    pid_ = std::exchange(other.pid_, 0);
    error_ = std::move(other.error_);
  }
  return *this;
}

Process::~Process() { release(); }

// A held program ends with the object: if it still runs it is killed, waiting up to 5 s, before
// the handle closes. A moved-from object holds no handle, so this does nothing for it.
void Process::release() {
  if (!handle_) return;
  if (running()) kill();
  CloseHandle(handle_);
  handle_ = nullptr;
  pid_ = 0;
}

// Builds one command line, program first and every part quoted, then starts it. On failure the
// returned object holds no handle and error_ gives the reason.
Process Process::start(const std::wstring& program, const std::vector<std::wstring>& args,
                       const std::wstring& workDir) {
  Process p;
  std::wstring app = toWindowsPath(program);
  std::wstring cmdLine = quoteArgument(app);
  for (const auto& a : args) cmdLine += L" " + quoteArgument(a);
  // Without a working folder the program's own folder is used, so "Z:\opt\app.exe" gives
  // "Z:\opt\". A program path with no backslash gives an empty string here, which is passed as
  // null so the child inherits the test's current folder.
  std::wstring dir = workDir.empty() ? app.substr(0, app.find_last_of(L'\\') + 1)
                                     : toWindowsPath(workDir);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  // No standard handles: the program must not hold the test's output open.
  si.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command-line buffer, so cmdLine.data() is passed as a
  // mutable buffer. Handles are not inherited.
  auto create = [&] {
    return CreateProcessW(app.c_str(), cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  };
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR on a loaded
  // machine (seen once in a full run, never on its own); a second try a
  // moment later starts the same program. Any other failure is the test's.
  bool started = create();
  // GetLastError is read right after the failed call and before Sleep.
  if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
    Sleep(500);
    started = create();
  }
  if (!started) {
    p.error_ = lastErrorText(L"CreateProcessW") + L" (" + app + L")";
    return p;
  }
  // Only the process handle is kept. Closing the unneeded thread handle keeps it from staying
  // open.
  CloseHandle(pi.hThread);
  p.handle_ = pi.hProcess;
  p.pid_ = pi.dwProcessId;
  return p;
}

// Takes over a process the test did not start. The requested rights are the ones running, waitExit
// and kill use. On failure the object has no handle and error_ says why.
Process Process::attach(DWORD pid) {
  Process p;
  p.handle_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                          FALSE, pid);
  if (p.handle_)
    p.pid_ = pid;
  else
    p.error_ = lastErrorText(L"OpenProcess");
  return p;
}

// A zero wait only polls: WAIT_TIMEOUT means the handle is not yet signaled, so the program still
// runs.
bool Process::running() const {
  return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

// The result is empty when there is no handle, when the timeout passes, or when the exit code
// cannot be read. A zero timeout only checks.
std::optional<DWORD> Process::waitExit(Millis timeout) {
  if (!handle_ || WaitForSingleObject(handle_, toMs(timeout)) != WAIT_OBJECT_0) return {};
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_, &code)) return {};
  return code;
}

// Returns true when there is nothing to end. Termination completes asynchronously, so the call
// waits up to 5 s for the handle to signal and reports whether it did.
bool Process::kill(UINT exitCode) {
  if (!handle_) return true;
  if (!running()) return true;
  TerminateProcess(handle_, exitCode);
  return WaitForSingleObject(handle_, 5000) == WAIT_OBJECT_0;
}

// Returns the ids of every process whose executable name matches with case ignored, from a
// snapshot taken now. The list is empty when the snapshot fails. dwSize must be set before
// Process32FirstW.
std::vector<DWORD> processIds(std::wstring_view exeName) {
  std::vector<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W e = {};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (sameNameIgnoringCase(e.szExeFile, exeName)) ids.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return ids;
}

// Ends every process with that executable name except this one. Only processes confirmed gone
// within 5 s are counted, and those that cannot be opened are skipped.
int killProcesses(std::wstring_view exeName) {
  int ended = 0;
  for (DWORD pid : processIds(exeName)) {
    if (pid == GetCurrentProcessId()) continue;
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) continue;
    if (TerminateProcess(h, 1) && WaitForSingleObject(h, 5000) == WAIT_OBJECT_0) ++ended;
    CloseHandle(h);
  }
  return ended;
}

// ---- top-level windows ----------------------------------------------------

DWORD windowPid(HWND window) {
  // The window's owner process id, or 0 when the window is gone.
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

// Keeps the top-level windows that pass every filter of the query, in the window system's
// enumeration order. A zero pid or an empty class turns that filter off. Cheaper tests run first,
// so a caption is fetched only for windows that passed visibility, owner and class.
std::vector<HWND> findWindows(const WindowQuery& query) {
  struct Search {
    const WindowQuery* q;
    std::vector<HWND> found;
  } search{&query, {}};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        const WindowQuery& q = *s->q;
        if (q.visibleOnly && !IsWindowVisible(h)) return TRUE;
        if (q.pid && windowPid(h) != q.pid) return TRUE;
        if (!q.className.empty() && classOf(h) != q.className) return TRUE;
        if (!matches(captionOf(h), q.caption, q.match)) return TRUE;
        s->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Returns the first match in enumeration order, or null.
HWND findWindow(const WindowQuery& query) {
  auto all = findWindows(query);
  return all.empty() ? nullptr : all.front();
}

// Polls until a window matches. found keeps the result of the last check, so it is null when
// nothing appeared in time.
HWND waitForWindow(const WindowQuery& query, Millis timeout) {
  HWND found = nullptr;
  waitUntil([&] { return (found = findWindow(query)) != nullptr; }, timeout);
  return found;
}

// Matches the caption exactly.
HWND waitForWindow(std::wstring_view caption, Millis timeout) {
  WindowQuery q;
  q.caption = caption;
  return waitForWindow(q, timeout);
}

HWND waitForWindowPrefix(std::wstring_view captionPrefix, Millis timeout) {
  WindowQuery q;
  q.caption = captionPrefix;
  q.match = Match::Prefix;
  return waitForWindow(q, timeout);
}

// A window counts as gone when it is destroyed or merely hidden.
bool waitWindowGone(HWND window, Millis timeout) {
  return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

std::string describeWindows() {
  // An empty caption under Prefix matches every caption, so this lists all windows that the
  // query's other defaults let through.
  WindowQuery all;
  all.match = Match::Prefix;
  std::string out;
  for (HWND h : findWindows(all)) {
    out += "  pid " + std::to_string(windowPid(h)) + " " + narrow(classOf(h)) + " '" +
           narrow(captionOf(h)) + "'\n";
  }
  return out.empty() ? "  (no visible top-level window)\n" : out;
}

// ---- controls -------------------------------------------------------------

std::vector<Control> controls(HWND window) {
  // Takes a snapshot of every descendant control. text() sends messages, so a hung owner can cost
  // up to two timeouts per control.
  std::vector<Control> out;
  for (HWND h : childWindows(window)) {
    Control c;
    c.hwnd = h;
    c.className = classOf(h);
    c.id = GetDlgCtrlID(h);
    c.text = text(h);
    c.visible = IsWindowVisible(h) != FALSE;
    c.enabled = IsWindowEnabled(h) != FALSE;
    out.push_back(std::move(c));
  }
  return out;
}

std::string describeControls(HWND window) {
  std::string out;
  // Writes one line per control, such as "  id 1 Button 'OK'", with " hidden" or " disabled"
  // appended when they apply.
  for (const Control& c : controls(window)) {
    out += "  id " + std::to_string(c.id) + " " + narrow(c.className) + " '" + narrow(c.text) +
           "'" + (c.visible ? "" : " hidden") + (c.enabled ? "" : " disabled") + "\n";
  }
  return out.empty() ? "  (no controls)\n" : out;
}

// GetDlgItem sees only direct children. The fallback searches all descendants so controls inside
// container windows are found too, and the first one with the id wins.
HWND control(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  for (HWND h : childWindows(window))
    if (GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

// Returns the first descendant whose text equals wanted exactly. An empty className accepts any
// class; otherwise the class is compared with case ignored.
HWND controlByText(HWND window, std::wstring_view wanted, std::wstring_view className) {
  for (HWND h : childWindows(window)) {
    if (!className.empty() && !sameNameIgnoringCase(classOf(h), className)) continue;
    if (text(h) == wanted) return h;
  }
  return nullptr;
}

// Asks the owner for the length, then for the text into a buffer with room for the terminator. For
// "OK" the length is 2, the buffer 3 and got 2. If either message fails or times out, the window
// system's caption is returned instead.
std::wstring text(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length))
    return captionOf(window);
  std::wstring buf(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &got))
    return captionOf(window);
  // The text may change between the two messages, so the result is cut to the smaller of what was
  // copied and the first length.
  buf.resize(std::min<size_t>(got, length));
  return buf;
}

// The view is copied into a string so the text sent is null-terminated. Success needs the send to
// complete and the window to report TRUE.
bool setText(HWND window, std::wstring_view value) {
  std::wstring s(value);
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) &&
         result != 0;
}

bool click(HWND button) {
  // A user cannot press what is disabled or hidden; neither may a test.
  if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
  // Posted, not sent, so the call returns at once and a button that opens a modal window cannot
  // block the test. true only means the message was queued.
  return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool click(HWND window, int buttonId) { return click(control(window, buttonId)); }

// Posts a WM_COMMAND with notification code 0 and no control handle, the form a menu item sends.
// Since it is posted, no result comes back.
bool menuCommand(HWND window, int commandId) {
  return PostMessageW(window, WM_COMMAND, MAKEWPARAM(commandId, 0), 0) != FALSE;
}

// Asks the window to close the way its close box would; the owner may still refuse.
bool close(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

// Empty when the bar's owner does not answer in time.
std::optional<int> progressPos(HWND progressBar) {
  DWORD_PTR pos = 0;
  if (!SendMessageTimeoutW(progressBar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &pos))
    return {};
  return static_cast<int>(pos);
}

bool isEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }
bool isVisible(HWND window) { return IsWindowVisible(window) != FALSE; }

// ---- message boxes --------------------------------------------------------

std::optional<MessageBoxInfo> findMessageBox(DWORD pid, std::wstring_view title) {
  // Message boxes are dialogs of class "#32770" owned by pid, and an empty title matches any title
  // through Prefix. A dialog counts only if it has a child with id 0xFFFF, and that child's text
  // becomes the box's text.
  WindowQuery q;
  q.className = L"#32770";
  q.caption = title;
  q.match = title.empty() ? Match::Prefix : Match::Exact;
  q.pid = pid;
  for (HWND box : findWindows(q)) {
    HWND textControl = GetDlgItem(box, 0xFFFF);
    if (!textControl) continue;
    MessageBoxInfo info;
    info.hwnd = box;
    info.title = captionOf(box);
    info.text = text(textControl);
    // Button ids are gathered from visible Button children in enumeration order, so hidden buttons
    // are left out. The first dialog that qualifies is returned.
    for (HWND h : childWindows(box))
      if (sameNameIgnoringCase(classOf(h), L"Button") && IsWindowVisible(h))
        info.buttons.push_back(GetDlgCtrlID(h));
    return info;
  }
  return {};
}

std::optional<MessageBoxInfo> waitForMessageBox(DWORD pid, std::wstring_view title,
                                                Millis timeout) {
  std::optional<MessageBoxInfo> box;
  // Polls until a box appears. box keeps the last result, so it is empty on timeout.
  waitUntil([&] { return (box = findMessageBox(pid, title)).has_value(); }, timeout);
  return box;
}

bool answerMessageBox(HWND box, int buttonId) {
  // The id must name a Button child. The click is then posted as usual and fails on a disabled or
  // hidden button.
  HWND button = GetDlgItem(box, buttonId);
  return button && classOf(button) == L"Button" && click(button);
}

// ---- screenshots ----------------------------------------------------------

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  // The 256-entry table is built once, on the first call. Entry n is n shifted through eight bit
  // steps, so the main loop handles a whole byte per lookup.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The running value is inverted on entry and on exit, so a caller can continue a checksum by
  // passing the last result back in.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// a sums the bytes and b sums the running a values, each reduced mod 65521 per byte so neither
// overflows. The start value splits into a (low 16 bits) and b (high 16 bits). Example from adler
// 1 over bytes 1 and 2: a becomes 2 then 4, b becomes 2 then 6, giving 0x00060004.
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (std::size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

namespace {

// Appends the value big-endian, so 13 becomes 00 00 00 0D.
void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Writes a PNG chunk as length, four-byte type, body and checksum. The length counts only the
// body, and the CRC covers type and body but not the length, which is why start marks the byte
// after the length.
void putChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& body) {
  putBE32(out, static_cast<std::uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  putBE32(out, crc32(out.data() + start, out.size() - start));
}

// Writes bytes to path, replacing any existing file. The separator search starts at index 3 to
// skip a drive root such as "Z:\". Each folder prefix is then created in turn, so
// "Z:\out\shots\a.png" tries "Z:\out" and "Z:\out\shots"; failures for folders that already exist
// are ignored.
bool writeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  // Create the missing folders first.
  for (size_t i = path.find_first_of(L"\\/", 3); i != std::wstring::npos;
       i = path.find_first_of(L"\\/", i + 1))
    CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Success needs every byte written and the handle closed.
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  return CloseHandle(h) && ok;
}

// Captures the part of wanted that lies on the virtual screen, which spans all monitors and may
// start at negative coordinates. Returns false when the two do not overlap.
bool captureScreenRect(const RECT& wanted, const std::wstring& pngPath) {
  RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  RECT r;
  if (!IntersectRect(&r, &wanted, &screen)) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;

  HDC screenDc = GetDC(nullptr);
  if (!screenDc) return false;
  HDC memDc = CreateCompatibleDC(screenDc);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // A 24-bit top-down DIB lets the pixels be read straight through bits after the blit, rows in
  // screen order.
  HBITMAP dib = CreateDIBSection(screenDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  std::vector<std::uint8_t> rgb;
  if (memDc && dib && bits) {
    HGDIOBJ old = SelectObject(memDc, dib);
    // CAPTUREBLT includes layered windows in the copy. GdiFlush makes sure queued drawing into the
    // DIB has finished before its memory is read.
    ok = BitBlt(memDc, 0, 0, w, h, screenDc, r.left, r.top, SRCCOPY | CAPTUREBLT) != FALSE;
    GdiFlush();
    if (ok) {
      // DIB rows are padded to a multiple of 4 bytes, so a width of 5 gives 15 bytes rounded up to
      // 16. The output rows are packed with no padding.
      const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
      rgb.resize(static_cast<size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(bits) + stride * y;
        std::uint8_t* dst = rgb.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {  // BGR to RGB
          dst[x * 3] = src[x * 3 + 2];
          dst[x * 3 + 1] = src[x * 3 + 1];
          dst[x * 3 + 2] = src[x * 3];
        }
      }
    }
    // The old bitmap is selected back before the DIB is deleted, so the DIB is no longer selected
    // into the DC when it goes.
    SelectObject(memDc, old);
  }
  if (dib) DeleteObject(dib);
  if (memDc) DeleteDC(memDc);
  ReleaseDC(nullptr, screenDc);
  // ok is false when any GDI step failed, and then nothing is written.
  return ok && writeFile(pngPath, encodePng(w, h, rgb.data()));
}

}  // namespace

// Encodes packed 8-bit RGB rows as an uncompressed PNG: a signature, a header chunk, one data
// chunk and an end chunk. The rows must hold width*height*3 bytes, top row first.
std::vector<std::uint8_t> encodePng(int width, int height, const std::uint8_t* rgb) {
  static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> out(signature, signature + sizeof signature);

  std::vector<std::uint8_t> header;
  putBE32(header, static_cast<std::uint32_t>(width));
  putBE32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  putChunk(out, "IHDR", header);

  // Scanlines, each led by filter type 0.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<std::uint8_t> raw;
  // Each scanline gets a leading filter byte of 0, so raw holds height*(width*3+1) bytes.
  raw.reserve((rowBytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + rowBytes * y, rgb + rowBytes * (y + 1));
  }

  // zlib stream of stored deflate blocks (at most 65535 bytes each).
  std::vector<std::uint8_t> z = {0x78, 0x01};
  // Each stored block starts with a header byte, 1 on the last block and 0 otherwise, then the
  // length as two little-endian bytes, then its ones' complement. For example, 100000 raw bytes
  // give a block of 65535 and then a last block of 34465. When raw is empty the do-while still
  // emits one empty last block, so the stream stays complete.
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  // The zlib stream ends with the Adler-32 of the uncompressed data, big-endian.
  putBE32(z, adler32(raw.data(), raw.size()));
  putChunk(out, "IDAT", z);
  putChunk(out, "IEND", {});
  return out;
}

namespace {

// Wine hands a window's drawing to the display in periodic flushes.
constexpr DWORD kFlushMs = 150;

// Polls until neither the window nor any visible descendant has an update region left.
// GetUpdateRect with a null rectangle only reports whether a region exists. A WM_NULL that times
// out counts as not yet done.
bool nothingLeftToPaint(HWND window, Millis timeout) {
  auto pending = [](HWND h) { return IsWindowVisible(h) && GetUpdateRect(h, nullptr, FALSE); };
  return waitUntil(
      [&] {
        // The owner must have taken its messages first: a window shown but not
        // yet processed may have no update region so far.
        DWORD_PTR ignored;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                                 &ignored))
          return false;
        if (pending(window)) return false;
        for (HWND c : childWindows(window))
          if (pending(c)) return false;
        return true;
      },
      timeout);
}

}  // namespace

// Sleeps one flush period even when the wait timed out, so Wine's periodic flush can reach the
// display. The result tells whether painting finished.
bool waitPainted(HWND window, Millis timeout) {
  bool painted = nothingLeftToPaint(window, timeout);
  Sleep(kFlushMs);
  return painted;
}

// Gives each listed window up to 1 s to finish painting and moves on from those that do not, then
// captures the whole virtual screen.
bool saveScreenshot(const std::wstring& pngPath) {
  WindowQuery visible;
  visible.match = Match::Prefix;
  for (HWND h : findWindows(visible)) nothingLeftToPaint(h, Millis{1000});
  Sleep(kFlushMs);
  RECT all = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  all.right = all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  all.bottom = all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  return captureScreenRect(all, toWindowsPath(pngPath));
}

// The window rectangle includes its frame, and anything covering the window on screen is captured
// with it. The paint wait's result is ignored.
bool saveWindowScreenshot(HWND window, const std::wstring& pngPath) {
  waitPainted(window);
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  return captureScreenRect(r, toWindowsPath(pngPath));
}

}  // namespace windriver
