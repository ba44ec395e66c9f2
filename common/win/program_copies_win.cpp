#include "program_copies_win.h"

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace qav::win {
namespace {

std::wstring imagePath(HANDLE process) {
  wchar_t path[32768];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(process, 0, path, &size)) return {};
  return std::wstring(path, size);
}

struct Copies {
  std::vector<DWORD> ids;
  std::vector<HANDLE> handles;
};

// The windows a user could close: unowned top-level ones (their owned boxes
// and helper windows go with them).
BOOL CALLBACK askToClose(HWND wnd, LPARAM lp) {
  const auto* copies = reinterpret_cast<const Copies*>(lp);
  if (GetWindow(wnd, GW_OWNER)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  for (DWORD id : copies->ids)
    if (id == pid) PostMessageW(wnd, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

int closeOtherCopies(DWORD graceMs) {
  const std::wstring own = imagePath(GetCurrentProcess());
  if (own.empty()) return 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  Copies copies;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                                 FALSE, entry.th32ProcessID);
    if (!process) continue;
    const std::wstring path = imagePath(process);
    if (!path.empty() && CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), own.c_str(),
                                              static_cast<int>(own.size()), TRUE) == CSTR_EQUAL) {
      copies.ids.push_back(entry.th32ProcessID);
      copies.handles.push_back(process);
    } else {
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
  if (copies.ids.empty()) return 0;

  EnumWindows(askToClose, reinterpret_cast<LPARAM>(&copies));
  const ULONGLONG deadline = GetTickCount64() + graceMs;
  for (HANDLE process : copies.handles) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(process, left) != WAIT_OBJECT_0) {
      // Termination is asynchronous: its file stays locked until it is gone.
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
  }
  return static_cast<int>(copies.ids.size());
}

}  // namespace qav::win
