#include "copy_loops.h"

#include <algorithm>

#include "bench_driver.h"
#include "wine_system.h"

namespace qav::winbench {

using qav::bench::die;

// The loops create their files with CREATE_NEW (they never exist beforehand
// here): wine opens a CREATE_ALWAYS file with O_TRUNC even when it is new, and
// ext4 then allocates and starts writing out all of its data when it is closed
// (0.17 s for 1 GiB on this machine, and 0.15 s more to delete it). The loops
// are meant to show what the copying itself costs.

double loopPack(const u16string& from, const std::vector<u16string>& names,
                const u16string& output, char* buf) {
  const double start = qav::bench::now();
  HANDLE out = CreateFileW(W(output), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) die("loop cannot create " + ascii(output));
  for (const u16string& name : names) {
    HANDLE in = CreateFileW(W(from + name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) die("loop cannot open " + ascii(name));
    for (;;) {
      DWORD got = 0, written = 0;
      if (!ReadFile(in, buf, kChunk, &got, nullptr)) die("loop cannot read " + ascii(name));
      if (got == 0) break;
      if (!WriteFile(out, buf, got, &written, nullptr) || written != got) die("loop cannot write");
    }
    CloseHandle(in);
  }
  CloseHandle(out);
  return qav::bench::now() - start;
}

double loopRestore(const u16string& archive, uint64_t dataStart,
                   const std::vector<u16string>& names, const std::vector<uint64_t>& sizes,
                   const u16string& folder, char* buf) {
  const double start = qav::bench::now();
  CreateDirectoryW(W(folder), nullptr);
  HANDLE in = CreateFileW(W(archive), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) die("loop cannot open " + ascii(archive));
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(dataStart);
  SetFilePointerEx(in, at, nullptr, FILE_BEGIN);
  const u16string prefix = withSlash(folder);
  for (size_t i = 0; i < names.size(); ++i) {
    HANDLE out = CreateFileW(W(prefix + names[i]), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) die("loop cannot create " + ascii(names[i]));
    for (uint64_t left = sizes[i]; left > 0;) {
      const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, kChunk));
      DWORD got = 0, written = 0;
      if (!ReadFile(in, buf, want, &got, nullptr) || got != want) die("loop: archive ends early");
      if (!WriteFile(out, buf, got, &written, nullptr) || written != got) die("loop cannot write");
      left -= got;
    }
    CloseHandle(out);
  }
  CloseHandle(in);
  return qav::bench::now() - start;
}

}  // namespace qav::winbench
