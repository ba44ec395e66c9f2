#include "release_install.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "process_win.h"
#include "release_signature_win.h"
#include "text_win.h"
#include "version.h"

namespace qav::start {
namespace {

const wchar_t* w(const std::u16string& s) { return win::W(s); }

// Copies all of `from` into `to`; false when it is not exactly `size` bytes.
bool copyExactly(HANDLE from, HANDLE to, uint64_t size) {
  std::vector<char> buffer(512 * 1024);
  uint64_t total = 0;
  for (;;) {
    DWORD got = 0, written = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return false;
    if (got == 0) break;
    total += got;
    if (total > size) return false;
    if (!WriteFile(to, buffer.data(), got, &written, nullptr) || written != got) return false;
  }
  return total == size && FlushFileBuffers(to);
}

// Renames the open file to `name` in its own folder, replacing what is there.
bool renameOpenFile(HANDLE file, const std::u16string& name) {
  const size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, name.data(), bytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

}  // namespace

InstallResult installRelease(const std::u16string& downloaded, const std::u16string& folder,
                             const std::u16string& runFile, uint64_t size,
                             const std::u16string& signature) {
  InstallResult result;
  const std::u16string temp =
      folder + u"\\~" + runFile + u"." + decimal(GetCurrentProcessId()) + u".tmp";
  // Ours alone: a new file (never one found there, nor a link's target),
  // readable by others but writable by nobody else while we hold it.
  HANDLE copy = CreateFileW(w(temp), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (copy == INVALID_HANDLE_VALUE) return result;
  HANDLE source = CreateFileW(w(downloaded), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  bool copied = false;
  if (source != INVALID_HANDLE_VALUE) {
    copied = copyExactly(source, copy, size);
    CloseHandle(source);
  }
  bool installed = false;
  if (copied) {
    const SignatureCheck check = win::checkReleaseSignature(copy, signature);
    if (check != SignatureCheck::Ok) {
      result.refusal = signatureMessage(check);
    } else {
      // The old program may still hold its file for a moment.
      const ULONGLONG deadline = GetTickCount64() + 8000;
      while (!(installed = renameOpenFile(copy, runFile)) && GetTickCount64() < deadline)
        win::wait(0.25f);
    }
  }
  CloseHandle(copy);
  if (!installed) DeleteFileW(w(temp));
  result.ok = installed;
  return result;
}

}  // namespace qav::start
