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

// The runtime's own version prints the fault to stderr, which the stub has
// not got; defining it here keeps that version and its texts out (0.8 KB).
extern "C" int __cdecl _matherr(struct _exception*) { return 0; }

// The runtime's relocator patches data imported from DLLs by address, and
// prints its faults to stderr through fwrite/vfprintf. The stub is linked with
// --disable-auto-import, so no such patch can be made and its list is empty;
// this version only makes sure of that (2.3 KB less code, three imports fewer).
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST_END__[];
extern "C" void _pei386_runtime_relocator() {
  const char* first = __RUNTIME_PSEUDO_RELOC_LIST__;
  if (first != __RUNTIME_PSEUDO_RELOC_LIST_END__) die();
}

// Three more runtime pieces, each replaced by what it amounts to in the stub,
// which never sets a signal handler (the build forbids importing signal),
// never registers a thread-key destructor (the runtime's only registrar lives
// in the object these definitions keep out: bringing it back fails the link)
// and whose _matherr above handles nothing.
extern "C" void _fpreset();

// The runtime's filter first offers a fault to the signal handler set for it;
// with none set it passes the fault on, as this one does.
extern "C" {
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;
}
extern "C" LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS* e) {
  // A compiler-raised exception that nothing caught resumes, as before.
  constexpr DWORD kGccMagic = 0x20474343;
  if ((e->ExceptionRecord->ExceptionCode & 0x20ffffff) == kGccMagic &&
      !(e->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE))
    return EXCEPTION_CONTINUE_EXECUTION;
  return __mingw_oldexcpt_handler ? __mingw_oldexcpt_handler(e) : EXCEPTION_CONTINUE_SEARCH;
}

// TLS callback: with no key destructors, what is left is the floating-point
// reset for every new thread.
extern "C" BOOL WINAPI __mingw_TLScallback(HANDLE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_ATTACH) _fpreset();
  return TRUE;
}

// Installing a _matherr that handles nothing leaves the C library's default.
extern "C" void __mingw_setusermatherr(int(__cdecl*)(struct _exception*)) {}
