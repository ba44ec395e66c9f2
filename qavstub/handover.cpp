#include "handover.h"

#include <wincrypt.h>

#include "exit_codes.h"
#include "text_win.h"
#include "uninstall_cmdline.h"

namespace qavstub {

using qav::win::ScopedHandle;

std::u16string digestOf(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
  HCRYPTHASH hash = 0;
  BYTE d[32];
  DWORD n = sizeof d;
  bool ok = CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
  if (ok) {
    ok = CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
         CryptGetHashParam(hash, HP_HASHVAL, d, &n, 0) && n == sizeof d;
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  std::u16string hex;
  for (DWORD i = 0; ok && i < n; ++i) {
    hex += u"0123456789abcdef"[d[i] >> 4];
    hex += u"0123456789abcdef"[d[i] & 15];
  }
  return hex;
}

bool startProgram(const wchar_t* program, Text& line, HANDLE output, const wchar_t* folder,
                  ScopedHandle* process) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (output) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output;
  }
  PROCESS_INFORMATION pi;
  if (!line.ok ||
      !CreateProcessW(program, line.s, nullptr, nullptr, output != nullptr, 0, nullptr, folder, &si, &pi))
    return false;
  const ScopedHandle thread(pi.hThread);
  ScopedHandle p(pi.hProcess);
  if (process) *process = std::move(p);
  return true;
}

// Starts a copy of this uninstaller, written from the bytes that were checked,
// in the temporary folder, and returns what the copy reports on the pipe (its
// outcome) once it has done the work. The copy is opened delete-on-close and
// the handle handed down, so the file goes when the copy ends; where that
// cannot start, the copy is removed at the next restart.
int runCopy(const UninstallerFile& own, const std::u16string& digest, bool quiet, const std::u16string& log) {
  wchar_t dir[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH || digest.empty()) return kNotStarted;
  Text copy, line;
  copy << dir << L"qavu" << GetCurrentProcessId() << L"_" << static_cast<DWORD>(GetTickCount64()) << L".exe";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // The copy's token: an event only this process makes and hands down.
  const ScopedHandle ready(CreateEventW(&sa, TRUE, FALSE, nullptr));
  if (!ready) return kNotStarted;
  line << L"\"" << copy.s << L"\" "
       << qav::copyArguments(GetCurrentProcessId(), static_cast<uint32_t>(HandleToULong(ready.get())), digest, quiet, log);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!copy.ok || !CreatePipe(&readEnd, &writeEnd, &sa, 0)) return kNotStarted;
  // The copy inherits the reading end too, which does not keep the pipe alive.
  const ScopedHandle reader(readEnd);
  ScopedHandle writer(writeEnd);
  bool started = false;
  ScopedHandle process;
  for (const bool deleteOnClose : {true, false}) {
    {
      const ScopedHandle f(CreateFileW(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
      if (!f || !writeWhole(f.get(), own.bytes)) {
        DeleteFileW(copy);
        return kNotStarted;
      }
    }
    const ScopedHandle held(deleteOnClose ? CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                                                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                                          : nullptr);
    started = startProgram(copy, line, writer.get(), dir, &process);
    if (started) {
      if (!held) MoveFileExW(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      break;
    }
    DeleteFileW(copy);
  }
  if (!started) return kNotStarted;
  // Only the copy's end of the pipe stays open: a copy that ends without a
  // word breaks the pipe instead of leaving this process waiting.
  writer.reset();
  DWORD outcome = kUninstallFailed;
  if (!readWhole(reader.get(), &outcome, sizeof outcome)) outcome = kUninstallFailed;
  // Done: the copy goes on to remove the uninstaller and the entry. This
  // process ends (letting the mutex go) only once the copy waits for it.
  if (outcome == kUninstallDone) {
    const HANDLE either[] = {ready.get(), process.get()};
    WaitForMultipleObjects(2, either, FALSE, 10000);
  }
  return static_cast<int>(outcome);
}

namespace {
HANDLE handedEvent, runMutex;
}

bool takeOver(uint32_t token, const std::u16string& mutexName) {
  const HANDLE e = ULongToHandle(token);
  DWORD flags = 0;
  if (!token || !GetHandleInformation(e, &flags) || !(flags & HANDLE_FLAG_INHERIT) ||
      WaitForSingleObject(e, 0) != WAIT_TIMEOUT)
    return false;
  // Only the rights the mutex's descriptor gives every user: a standard user's
  // copy could not open it for all access.
  const HANDLE m = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, qav::win::W(mutexName));
  if (!m) return false;
  if (WaitForSingleObject(m, 0) != WAIT_TIMEOUT) {
    // Nobody held it: no uninstaller handed over to this copy.
    ReleaseMutex(m);
    CloseHandle(m);
    return false;
  }
  handedEvent = e;
  runMutex = m;
  return true;
}

int report(int outcome) {
  static bool told = false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!told && out && out != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    const DWORD code = static_cast<DWORD>(outcome);
    WriteFile(out, &code, sizeof code, &n, nullptr);
    ScopedHandle closed(out);
  }
  told = true;
  return outcome;
}

void handBack(DWORD starter) {
  // The starter ends once it has the outcome and this copy waits for the
  // mutex; its file can go after that. Never closed: held until this copy ends.
  const ScopedHandle p{starter ? OpenProcess(SYNCHRONIZE, FALSE, starter) : nullptr};
  report(kUninstallDone);
  if (handedEvent && runMutex) SignalObjectAndWait(handedEvent, runMutex, 10000, FALSE);
  if (p) WaitForSingleObject(p.get(), 10000);
}

}  // namespace qavstub
