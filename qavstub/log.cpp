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

bool openLog(const std::u16string& path, bool append) {
  // A link at the log's name would have the (perhaps elevated) run write
  // wherever it points.
  const DWORD a = GetFileAttributesW(W(path));
  if (path.empty() || (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))) return false;
  // Appending, the uninstaller's two processes take turns.
  logFile.reset(CreateFileW(W(path), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                        FILE_SHARE_READ | (append ? FILE_SHARE_WRITE : 0), nullptr,
                        append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(logFile);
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
