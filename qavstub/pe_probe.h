// The packed components: what their images say before they are registered,
// and the system's registration tool run on them.
#pragma once
#include <windows.h>

#include <string>

namespace qavstub {

struct ComponentImage {
  bool registers = false;  // exports DllRegisterServer
  bool x86 = false;        // a 32-bit x86 image
};

// Read from the file's PE header and export table; nothing of it is loaded.
ComponentImage probeComponent(const std::u16string& path);

// The system folder of an image's bitness ("C:\Windows\System32" or the
// 32-bit one); empty when the system has none.
std::u16string systemFolderFor(bool x86);

// What regsvr32 ended with.
constexpr DWORD kNotRun = 0xFFFFFFFFu;    // it could not be started
constexpr DWORD kTimedOut = WAIT_TIMEOUT;  // it did not end in time (and runs on)

// Runs the system's regsvr32 of the component's bitness, by its full path,
// silently on path (/u: unregisters), and waits for it; 0 when it succeeded.
DWORD runRegsvr32(const std::u16string& path, bool unregister);

// "regsvr32 code N" (or "did not end" / "not started"), for the log and a box.
std::u16string regsvr32Outcome(DWORD code);

}  // namespace qavstub
