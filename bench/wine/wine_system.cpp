#include "wine_system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <psapi.h>

#include "bench_driver.h"

namespace qav::winbench {

const wchar_t* W(const u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
u16string U(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
u16string U(const char* ascii) { return u16string(ascii, ascii + std::strlen(ascii)); }
std::string ascii(const u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}
std::string utf8(const u16string& s) {
  std::string out(s.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, W(s), static_cast<int>(s.size()), out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// Text goes out as UTF-8 bytes; on a console as UTF-16, so that wine's
// console does not read the Chinese names in the ANSI code page.
void say(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  const DWORD length = static_cast<DWORD>(std::min<int>(n, sizeof text - 1));
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(out, &mode)) {
    std::vector<wchar_t> wide(length + 1);
    const int w = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(),
                                      static_cast<int>(wide.size()));
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(w), &written, nullptr);
  } else {
    WriteFile(out, text, length, &written, nullptr);
  }
}

u16string fromLinuxPath(const char* path) {
  u16string s = U("Z:");
  for (const char* p = path; *p; ++p) s += *p == '/' ? u'\\' : static_cast<char16_t>(*p);
  return s;
}

u16string withSlash(u16string folder) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

bool exists(const u16string& path) { return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES; }

uint64_t fileSize(const u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(W(path), GetFileExInfoStandard, &d)) return UINT64_MAX;
  return static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

void countFolder(const u16string& folder, size_t& files, uint64_t& bytes) {
  files = 0;
  bytes = 0;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(W(withSlash(folder) + u"*"), &f);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++files;
    bytes += static_cast<uint64_t>(f.nFileSizeHigh) << 32 | f.nFileSizeLow;
  } while (FindNextFileW(h, &f));
  FindClose(h);
}

void flushFile(const u16string& path) {
  HANDLE h = CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(h);
  CloseHandle(h);
}

u16string ownPath() {
  wchar_t path[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return U(path);
}

namespace {

// A Linux file such as /proc/meminfo, read through drive Z:.
std::string readText(const wchar_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text(65536, '\0');
  DWORD got = 0;
  ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(h);
  text.resize(got);
  return text;
}

bool diskBusy() {
  const std::string mem = readText(L"Z:\\proc\\meminfo");
  const size_t at = mem.find("\nWriteback:");
  if (at != std::string::npos && std::atol(mem.c_str() + at + 11) > 0) return true;
  // /proc/diskstats: major minor name, then 11 or more counters; the 9th is
  // the number of I/Os in flight.
  const std::string disks = readText(L"Z:\\proc\\diskstats");
  for (size_t line = 0; line < disks.size();) {
    const size_t end = std::min(disks.find('\n', line), disks.size());
    unsigned major, minor;
    char name[64];
    unsigned long long c[9];
    if (std::sscanf(disks.c_str() + line, "%u %u %63s %llu %llu %llu %llu %llu %llu %llu %llu %llu",
                    &major, &minor, name, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7],
                    &c[8]) == 12 &&
        c[8] > 0)
      return true;
    line = end + 1;
  }
  return false;
}

}  // namespace

std::string loadAverage() {
  const std::string s = readText(L"Z:\\proc\\loadavg");
  size_t end = 0;
  for (int fields = 0; fields < 3 && end != std::string::npos; ++fields)
    end = s.find(' ', end + (fields > 0));
  return s.empty() ? "?" : s.substr(0, end);
}

// Lets the disk finish what the last operation left it: the write-back of
// closed files, and the discards that deleting them causes (the file system
// here is mounted with online discard). Otherwise that I/O runs into the next
// timed operation, whichever it is. An fsync commits the journal now, which
// issues the discards; then Linux's counters must show no write-back and no
// I/O in flight for 60 ms (10 s at most).
void settle(const u16string& scratch) {
  HANDLE h = CreateFileW(W(scratch), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
  }
  const double start = qav::bench::now();
  for (int quiet = 0; quiet < 3 && qav::bench::now() - start < 10;) {
    quiet = diskBusy() ? 0 : quiet + 1;
    Sleep(20);
  }
}

Memory memoryOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(process, &c, sizeof c)) return {};
  // Under wine PeakWorkingSetSize is the true peak (the kernel's high-water
  // mark) but PeakPagefileUsage is only the current private size: the peak of
  // that is sampled.
  return {c.WorkingSetSize / 1048576.0, c.PeakWorkingSetSize / 1048576.0,
          std::max(c.PagefileUsage, c.PeakPagefileUsage) / 1048576.0};
}

}  // namespace qav::winbench
