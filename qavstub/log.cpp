#include "log.h"

#include <windows.h>

#include "stub.h"
#include "text_win.h"
#include "utf8.h"
#include "window_win.h"

namespace qavstub {
namespace {

using qav::win::W;

qav::win::ScopedHandle logFile;

}  // namespace

std::u16string logPath(const std::u16string& file) {
  wchar_t buf[MAX_PATH];
  DWORD n;
  if (file.empty()) {
    n = GetTempPathW(MAX_PATH, buf);
    return n && n < MAX_PATH ? qav::win::fromW(buf, n) + qav::defaultLogName(run.ownPath) : u"";
  }
  n = GetFullPathNameW(W(file), MAX_PATH, buf, nullptr);
  return n && n < MAX_PATH ? qav::win::fromW(buf, n) : u"";
}

namespace {

// Opens the log at `path` the way `disposition` says, and keeps it only when
// it is a file of one name: a symbolic link (opened as itself) or a second
// name of someone else's file would have the (perhaps elevated) run write
// into a file that is not the log's. Nothing is written or cut before that.
bool openAs(const std::u16string& path, bool append, DWORD disposition) {
  logFile.reset();
  if (path.empty()) return false;
  // Appending, the uninstaller's two processes take turns.
  qav::win::ScopedHandle h(CreateFileW(W(path), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                       FILE_SHARE_READ | (append ? FILE_SHARE_WRITE : 0), nullptr,
                                       disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  if (!append && !SetEndOfFile(h)) return false;  // an earlier log of that name
  logFile.reset(h.release());
  return true;
}

}  // namespace

bool openLog(const std::u16string& path, bool append) { return openAs(path, append, OPEN_ALWAYS); }

bool openNewLog(std::u16string& path) {
  // The default name is in a folder others may write to: whatever stands
  // there may be theirs, so only a file this run creates is written.
  if (openAs(path, false, CREATE_NEW)) return true;
  if (path.size() < 4) return false;
  std::u16string name = path;
  name.insert(name.size() - 4, u"-2");  // before ".log"
  for (char16_t& n = name[name.size() - 5]; GetLastError() == ERROR_FILE_EXISTS && n <= u'9'; ++n) {
    if (openAs(name, false, CREATE_NEW)) {
      path = name;
      return true;
    }
  }
  return false;
}

void closeLog() { logFile.reset(); }

void note(qav::LogKind kind, const std::u16string& subject, const char16_t* detail, uint64_t number) {
  if (!logFile) return;
  // Each line begins with the local date and time: when a step ran, and how
  // long the ones between took.
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t stamp[32];
  wsprintfW(stamp, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
            t.wMilliseconds);
  const std::string utf8 = qav::toUtf8(qav::win::fromW(stamp) + qav::logLine(kind, subject, detail, number));
  DWORD written;
  WriteFile(logFile, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void noteExit(int code) { note(qav::LogKind::Exit, {}, nullptr, static_cast<uint64_t>(code)); }

}  // namespace qavstub
