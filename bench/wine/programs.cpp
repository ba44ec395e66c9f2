/*
 * Starts qav.exe as a process and times it, and serves as the `--loop-restore` program that stands
 * as its baseline. runQavExe polls the child's memory while it waits; loopRestoreProgram reads the
 * archive's header through the engine, then hands the names and sizes to the shared copy loop.
 */
#include "programs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "archive.h"
#include "bench_driver.h"
#include "copy_loops.h"
#include "engine.h"
#include "file_system.h"

namespace qav::winbench {

using qav::bench::die;

double runQavExe(const u16string& exe, const u16string& archive, const u16string& cwd,
                 Memory* peak, const u16string& moreArgs) {
  u16string cmd = u"\"" + exe + u"\" \"" + archive + u"\"" + moreArgs;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const double start = qav::bench::now();
  if (!CreateProcessW(W(exe), const_cast<wchar_t*>(W(cmd)), nullptr, nullptr, FALSE, 0, nullptr,
                      W(cwd), &si, &pi))
    die("cannot start " + ascii(exe));
  Memory m;
  for (;;) {
    // A 20 ms wait samples memory about fifty times a second, and once more after the process has
    // ended, since the break follows the sample.
    const DWORD w = WaitForSingleObject(pi.hProcess, 20);
    const Memory current = memoryOf(pi.hProcess);
    m.peakWorkingSet = std::max(m.peakWorkingSet, current.peakWorkingSet);
    m.privateBytes = std::max(m.privateBytes, current.privateBytes);
    if (w != WAIT_TIMEOUT) break;
    if (qav::bench::now() - start > 600) die("qav.exe did not end within 10 minutes");
  }
  const double took = qav::bench::now() - start;
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (peak) *peak = m;
  if (code != 0) die(ascii(exe) + " ended with code " + std::to_string(code));
  return took;
}

int loopRestoreProgram(const u16string& archive, const u16string& folder) {
  qav::Engine engine;
  qav::ArchiveHeader h;
  // Exit code 3 marks an unreadable header.
  if (!engine.openArchive(qav::platformFileSystem(), archive, 0, h).ok()) return 3;
  engine.closeArchive();
  std::vector<u16string> names;
  std::vector<uint64_t> sizes;
  uint64_t bytes = 0;
  for (const qav::ArchiveEntry& e : h.entries) {
    names.push_back(e.name);
    sizes.push_back(e.size);
    bytes += e.size;
  }
  std::unique_ptr<char[]> buf(new char[kChunk]);
  // The entries' data ends the file, so it starts at the file size less their total. For example,
  // 1,000 bytes with 900 in entries start at 100.
  loopRestore(archive, fileSize(archive) - bytes, names, sizes, folder, buf.get());
  return 0;
}

}  // namespace qav::winbench
