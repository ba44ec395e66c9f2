/*
 * Reads the uninstaller's own file once and parses the uninstall record kept behind its stub
 * image. The record's offset comes from the image's section table (recordOffset), and a four-byte
 * marker there must match before anything more is read. After the marker matches, the file from
 * offset zero, capped at a limit, goes into f.bytes, and the record is parsed from that copy. The
 * error stays as the caller left it until the marker matches, then reads Truncated until the
 * reader's own result replaces it.
 */
#include "uninstaller_file.h"

#include <algorithm>

#include "archive.h"
#include "window_win.h"

namespace qavstub {

using qav::win::ScopedHandle;
using qav::win::W;

// True only when ReadFile succeeds and all n bytes arrive, so a short read at end of file counts
// as a failure.
bool readWhole(HANDLE h, void* dst, DWORD n) {
  DWORD got = 0;
  return ReadFile(h, dst, n, &got, nullptr) && got == n;
}

// Where a file headed by a stub image holds its record (or archive): the
// offset that image's own section table gives.
uint64_t recordOffset(HANDLE file, uint64_t size) {
  // Each read seeks first, so imageArchiveOffset may read fields in any order; the file handle is
  // passed through as the void* context.
  const qav::ReadAt readAt = [](void* h, uint64_t offset, void* dst, size_t n) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && readWhole(h, dst, static_cast<DWORD>(n));
  };
  return qav::imageArchiveOffset(readAt, file, size);
}

// A partial write counts as a failure, like a failed call.
bool writeWhole(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void readUninstaller(const std::u16string& path, UninstallerFile& f) {
  const ScopedHandle h(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{}, at{};
  char marker[4];
  // On any early return f is left untouched.
  if (!h || !GetFileSizeEx(h.get(), &size)) return;
  const uint64_t offset = recordOffset(h.get(), static_cast<uint64_t>(size.QuadPart));
  at.QuadPart = static_cast<LONGLONG>(offset);
  // The marker must start inside the file; if fewer than four bytes follow the offset, readWhole
  // fails and f stays untouched.
  if (size.QuadPart <= at.QuadPart ||
      !SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !readWhole(h.get(), marker, 4) ||
      !std::equal(marker, marker + 4, qav::kUninstallMarker))
    return;
  // The whole file, up to what a record may claim; the reader checks every length.
  f.error.code = qav::RecordErrorCode::Truncated;
  const uint64_t limit = offset + qav::kMaxRecordBytes + 10;
  // bytes holds the smaller of the file size and the limit, counted from offset zero, so the image
  // in front of the record is in the copy as well.
  f.bytes.resize(static_cast<size_t>(static_cast<uint64_t>(size.QuadPart) < limit ? size.QuadPart : limit));
  at.QuadPart = 0;
  if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) ||
      !readWhole(h.get(), f.bytes.data(), static_cast<DWORD>(f.bytes.size())))
    return;
  // offset is below both the file size and the limit, so at least one byte follows it in bytes.
  qav::MemoryInStream in(f.bytes.data() + offset, f.bytes.size() - offset);
  f.error = qav::readUninstallRecord(in, f.record);
}

}  // namespace qavstub
