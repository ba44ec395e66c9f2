// Small replacements for the pieces of the C++ runtime that the standard
// containers reference, so that the stub does not pull in the exception and
// iostream machinery (tens of kilobytes it cannot afford).
#include <windows.h>

#include <cstddef>
#include <new>

#include "exit_codes.h"

namespace {
[[noreturn]] void die() {
  // Out of memory or a broken invariant: nothing sensible is left to do.
  ExitProcess(qavstub::kExitNoMemory);
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = HeapAlloc(GetProcessHeap(), 0, n ? n : 1);
  if (!p) die();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, n ? n : 1);
}
void operator delete(void* p) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace std {
void __throw_bad_alloc() { die(); }
void __throw_bad_array_new_length() { die(); }
void __throw_length_error(const char*) { die(); }
void __throw_logic_error(const char*) { die(); }
void __throw_out_of_range(const char*) { die(); }
void __throw_out_of_range_fmt(const char*, ...) { die(); }
void __throw_invalid_argument(const char*) { die(); }
void __throw_bad_function_call() { die(); }
}  // namespace std

extern "C" void __cxa_pure_virtual() { die(); }

// The stub's entry point, in place of the C runtime's start-up code (linked
// with -nostartfiles). That code sets up what the stub never uses: argc/argv
// and the environment through msvcrt, stdio modes, atexit lists, a TLS
// directory, a relocator for data imported by address (impossible with
// --disable-auto-import), a top-level filter that only passes faults on, and an
// x87 reset. Leaving it out saves about 4 KB. What the stub needs is done
// here: the static constructors, wWinMain's arguments as the runtime computes
// them, and ExitProcess with its result (no static destructor has work the
// process end does not do).
extern "C" void (*__CTOR_LIST__[])();
// Where the compiler registers the static destructors: they would only free
// memory and close handles (the log is written unbuffered), which the
// process end does as well.
extern "C" int atexit(void (*)()) { return 0; }
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

extern "C" [[noreturn]] void WinMainCRTStartup() {
  // {-1, constructors..., 0}, called last to first as the runtime does.
  size_t n = 0;
  while (__CTOR_LIST__[n + 1]) ++n;
  while (n > 0) __CTOR_LIST__[n--]();
  // The command line after the program's name (quoted, or up to a blank) and the blanks after it.
  wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line > L' ') ++line;
  }
  while (*line && *line <= L' ') ++line;
  STARTUPINFOW si;
  GetStartupInfoW(&si);
  ExitProcess(static_cast<UINT>(wWinMain(GetModuleHandleW(nullptr), nullptr, line,
                                         si.dwFlags & STARTF_USESHOWWINDOW ? si.wShowWindow
                                                                           : SW_SHOWDEFAULT)));
}
