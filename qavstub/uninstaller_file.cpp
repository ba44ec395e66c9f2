#include "uninstaller_file.h"

#include <algorithm>

#include "archive.h"
#include "window_win.h"

namespace qavstub {

using qav::win::ScopedHandle;
using qav::win::W;

bool readWhole(HANDLE h, void* dst, DWORD n) {
  DWORD got = 0;
  return ReadFile(h, dst, n, &got, nullptr) && got == n;
}

bool writeWhole(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void readUninstaller(const std::u16string& path, UninstallerFile& f) {
  const ScopedHandle h(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{}, at{};
  at.QuadPart = qav::kArchiveOffset;
  char marker[4];
  if (!h || !GetFileSizeEx(h.get(), &size) || size.QuadPart <= at.QuadPart ||
      !SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !readWhole(h.get(), marker, 4) ||
      !std::equal(marker, marker + 4, qav::kUninstallMarker))
    return;
  // The whole file, up to what a record may claim; the reader checks every length.
  f.error.code = qav::RecordErrorCode::Truncated;
  const uint64_t limit = qav::kArchiveOffset + qav::kMaxRecordBytes + 10;
  f.bytes.resize(static_cast<size_t>(static_cast<uint64_t>(size.QuadPart) < limit ? size.QuadPart : limit));
  at.QuadPart = 0;
  if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) ||
      !readWhole(h.get(), f.bytes.data(), static_cast<DWORD>(f.bytes.size())))
    return;
  qav::MemoryInStream in(f.bytes.data() + qav::kArchiveOffset, f.bytes.size() - qav::kArchiveOffset);
  f.error = qav::readUninstallRecord(in, f.record);
}

}  // namespace qavstub
