// What every part of the wine benchmark asks of Windows: text in and out,
// paths and files, the machine's load and disk, and a process's memory.
#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace qav::winbench {

using std::u16string;

const wchar_t* W(const u16string& s);
u16string U(const wchar_t* s);
u16string U(const char* ascii);
std::string ascii(const u16string& s);
std::string utf8(const u16string& s);

// printf to standard output, Chinese included, on a console or a pipe.
void say(const char* format, ...);

// A Linux path as wine sees it: drive Z: is the Linux root.
u16string fromLinuxPath(const char* path);
u16string withSlash(u16string folder);
bool exists(const u16string& path);
uint64_t fileSize(const u16string& path);  // UINT64_MAX when it cannot be read
// Files in a folder and their total size.
void countFolder(const u16string& folder, size_t& files, uint64_t& bytes);
// Writes what is still in the page cache for this file now, so that it does
// not go to disk during a timed run.
void flushFile(const u16string& path);
u16string ownPath();

// The machine's load (the 1, 5 and 15 minute averages), to tell the noise of
// other work from that of the runs.
std::string loadAverage();
// Waits until the disk has finished what the last operation left it;
// `scratch` is a file it may write and sync.
void settle(const u16string& scratch);

struct Memory {
  double workingSet = 0, peakWorkingSet = 0, privateBytes = 0;  // MiB
};

Memory memoryOf(HANDLE process);

// Samples this process's private bytes every 10 ms while it lives (about
// 0.3 % of one processor under wine).
class PrivatePeak {
 public:
  PrivatePeak() : thread_([this] {
      while (!stop_) {
        peak_ = std::max(peak_.load(), memoryOf(GetCurrentProcess()).privateBytes);
        Sleep(10);
      }
    }) {}
  ~PrivatePeak() { stop(); }
  double stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

}  // namespace qav::winbench
