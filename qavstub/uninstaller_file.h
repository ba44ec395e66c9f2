// The uninstaller's file and the paths its pieces build: the file read whole
// and once (what is checked is what is copied and acted on), and a path
// buffer that says when a path does not fit instead of cutting it.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>

#include "text_win.h"
#include "uninstall_record.h"

namespace qavstub {

struct UninstallerFile {
  std::string bytes;
  qav::UninstallRecord record;
  qav::RecordError error{qav::RecordErrorCode::NotRecord, {}};  // NotRecord: a container or the bare stub
};

void readUninstaller(const std::u16string& path, UninstallerFile& file);

bool readWhole(HANDLE h, void* dst, DWORD n);
// Where a file headed by a stub image holds its record: the rule of the image's section table.
uint64_t recordOffset(HANDLE file, uint64_t size);
bool writeWhole(HANDLE h, const std::string& bytes);

// A path or message built in place, one call per part: the stub counts its
// bytes, and a chain of strings costs more. A text that does not fit is marked,
// never cut: a cut path would name another file.
struct Text {
  // The longest path Windows takes (in the "\\?\" form): an install folder and a
  // tree's relative path of up to 8,192 units fit.
  static constexpr int kCap = 32768;
  wchar_t s[kCap];
  int len = 0;
  bool ok = true;
  Text& operator<<(const wchar_t* part) {
    const int n = static_cast<int>(wcslen(part));
    if (len + n >= kCap) {
      ok = false;
    } else {
      memcpy(s + len, part, (n + 1) * sizeof(wchar_t));
      len += n;
    }
    return *this;
  }
  Text& operator<<(const char16_t* part) { return *this << reinterpret_cast<const wchar_t*>(part); }
  Text& operator<<(const std::u16string& part) { return *this << qav::win::W(part); }
  Text& operator<<(DWORD n) {
    wchar_t buf[12];
    wsprintfW(buf, L"%lu", n);
    return *this << buf;
  }
  // Paths of MAX_PATH units or more work only in the "\\?\" form (the paths
  // here are plain: no "." or ".." parts, which that form would not resolve).
  // 12 below: a folder's path must leave room for an 8.3 name.
  Text& extended() {
    if (!ok || len < MAX_PATH - 12 || s[2] == L'?') return *this;
    const bool unc = s[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const int n = unc ? 7 : 4, skip = unc ? 1 : 0;
    if (len + n >= kCap) {
      ok = false;
    } else {
      memmove(s + n, s + skip, (len - skip + 1) * sizeof(wchar_t));
      memcpy(s, prefix, n * sizeof(wchar_t));
      len += n - skip;
    }
    return *this;
  }
  // Back to just after the last "\" (the folder of a path).
  void toFolder() {
    while (len > 0 && s[len - 1] != L'\\') --len;
    s[len] = 0;
  }
  operator const wchar_t*() const { return s; }
};

}  // namespace qavstub
