#include "process_win.h"

#include <tlhelp32.h>

#include "running_programs.h"
#include "text_win.h"

namespace qav::win {
namespace {

// Asks the found processes to close: their unowned top-level windows, as a
// user would close them (owned boxes and helper windows go with them).
BOOL CALLBACK askToClose(HWND wnd, LPARAM lp) {
  const auto* found = reinterpret_cast<const std::vector<FoundProcess>*>(lp);
  if (GetWindow(wnd, GW_OWNER)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  for (const FoundProcess& p : *found)
    if (p.id == pid) PostMessageW(wnd, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

std::vector<FoundProcess> findProcesses(ProcessMatch match, const void* context) {
  std::vector<FoundProcess> found;
  const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  wchar_t path[32768];  // the longest path a process can have
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) continue;
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                                     FALSE, entry.th32ProcessID));
    DWORD size = sizeof path / sizeof path[0];
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, path, &size)) continue;
    std::u16string image = fromW(path, size);
    if (match(entry.th32ProcessID, entry.szExeFile, image, context))
      found.push_back({entry.th32ProcessID, std::move(process), std::move(image)});
  }
  return found;
}

namespace {
struct ToClose {
  const std::u16string* folder;
  const std::vector<std::u16string>* files;
  DWORD except;
};
bool toClose(DWORD id, const wchar_t*, const std::u16string& image, const void* context) {
  const auto* c = static_cast<const ToClose*>(context);
  return id != c->except && mustClose(image, *c->folder, c->files);
}
}  // namespace

std::vector<FoundProcess> programsToClose(const std::u16string& installFolder,
                                          const std::vector<std::u16string>* files, DWORD except) {
  const ToClose c{&installFolder, files, except};
  return findProcesses(toClose, &c);
}

void closeAndWait(std::vector<FoundProcess>& found, DWORD totalMs) {
  if (found.empty()) return;
  EnumWindows(askToClose, reinterpret_cast<LPARAM>(&found));
  const ULONGLONG deadline = GetTickCount64() + totalMs;
  for (;;) {
    // Gone once its handle is signalled: its files are released by then.
    for (size_t i = found.size(); i-- > 0;)
      if (WaitForSingleObject(found[i].handle.get(), 0) == WAIT_OBJECT_0) found.erase(found.begin() + i);
    if (found.empty() || GetTickCount64() >= deadline) return;
    // A tenth of a second between looks, the window served meanwhile (a quit
    // message pending leaves it to the caller's loop: then only the sleep).
    if (pumpMessages()) MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    else Sleep(100);
  }
}

int endProcesses(std::vector<FoundProcess>& found, DWORD graceMs) {
  const size_t all = found.size();
  if (graceMs) closeAndWait(found, graceMs);
  int gone = static_cast<int>(all - found.size());
  for (FoundProcess& p : found)
    // Termination is asynchronous: the program's files stay locked until it is gone.
    if (TerminateProcess(p.handle.get(), 1) && WaitForSingleObject(p.handle.get(), 5000) == WAIT_OBJECT_0) ++gone;
  return gone;
}

bool pumpMessages(bool* escapePressed) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (escapePressed && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      *escapePressed = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void wait(float seconds) {
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG span = seconds > 0 ? static_cast<ULONGLONG>(seconds * 1000.0f + 0.5f) : 0;
  for (;;) {
    if (!pumpMessages()) return;
    const ULONGLONG gone = GetTickCount64() - start;
    if (gone >= span) return;
    // Sleep until a message arrives or the time is up: no busy loop.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(span - gone), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

int runMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// Loaded by name because Windows 7 has SetDefaultDllDirectories only with an update.
void restrictDllSearch() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDirs = BOOL(WINAPI*)(DWORD);
  auto setDefault = reinterpret_cast<SetDirs>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // the current folder out of the search as well
}

}  // namespace qav::win
