// Benchmark of qav under wine. Not a test: it prints numbers and ratios
// measured in one run, on one machine, and fails on none.
//
//   qav_wine_bench FOLDER [--scale S] [--runs N] [--sets big,small,empty]
//                  [--qav PATH | --no-exe] [--only pack|restore] [--verbose]
//   qav_wine_bench FOLDER --prepare [--scale S]   only make the data sets
//
// FOLDER is a Windows path (Z:\... for a Linux folder). The data sets live in
// FOLDER\sets, shaped, named and marked as the native benchmark makes them, so
// both share them: one 1 GiB file, 10,000 files of 1-64 KiB, 30,000 empty
// files (each count and size times S). Scratch files go to FOLDER\wine-work.
//
// Every set runs in a child process of its own, so that its peak memory is its
// own. The child shows qav's real main window (qavapp, with qav's resources,
// on the session's display) and times, after a warm-up, N runs of these in an
// order shuffled each round, letting the disk settle after each:
//   pack     loop     every source read in 512 KiB ReadFile calls and appended to one output
//            again    the same loop with a buffer of its own: the control, whose ratio to
//                     the loop shows how far the run's noise moves identical code
//            engine   the window's file list (設定檔案資料) and, a second later, the core pack, no window
//            window   設定檔案資料 and, a second later, 存成集裝檔 of the main window: its captions, bars, yields
//   restore  loop     one archive read sequentially, every file written in 512 KiB WriteFile calls
//            again    the control again (sets of up to 1,000 files)
//            engine   the core restore, no window (sets of up to 1,000 files)
//            window   還原檔案 with 從子文件啟動 set: a new folder beside the archive, no question
//            qav.exe  qav.exe started with the archive path, until it has ended
//            loop.exe this benchmark started as a program that only runs the restore's
//                     loop (into a new folder), until it has ended: qav.exe's baseline,
//                     since both pay for starting and ending a process
//            and both once more on an archive of one empty file: each program's
//                     fixed cost, in the same rounds
// The window runs are watched (messages to its controls, caption timing,
// private bytes). Then, to show where the window's time goes: a single run of
// the engine with each file call timed; the window's cost for one empty file;
// the cost of each kind of call qav makes beyond the loop; and the header's
// build and write time at half and all of the largest set's entries.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_driver.h"
#include "options.h"
#include "programs.h"
#include "report.h"
#include "set_bench.h"
#include "wine_system.h"

using namespace qav::winbench;
using qav::bench::die;
using qav::bench::removeTree;

namespace {

// The child for one set: this program again with --child, the options passed on.
void runChildProcess(const Options& o, const std::string& set, const u16string& resultPath) {
  char scale[32];
  std::snprintf(scale, sizeof scale, "%.9g", o.scale);
  const u16string self = ownPath();
  u16string cmd = u"\"" + self + u"\" \"" + o.root + u".\" --child " + U(set.c_str()) +
                  u" --result \"" + resultPath + u"\" --scale " + U(scale);
  // Without --runs the child takes each group's own count.
  if (o.runs > 0) cmd += u" --runs " + U(std::to_string(o.runs).c_str());
  cmd += o.qavExe.empty() ? u" --no-exe" : u" --qav \"" + o.qavExe + u"\"";
  if (o.verbose) cmd += u" --verbose";
  if (!o.only.empty()) cmd += u" --only " + U(o.only.c_str());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(W(self), const_cast<wchar_t*>(W(cmd)), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    die("cannot start the child for " + set);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) die("the child for " + set + " failed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"--loop-restore") == 0)
    return loopRestoreProgram(U(argv[2]), U(argv[3]));
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: qav_wine_bench FOLDER [--scale S] [--runs N] [--sets big,small,empty] "
                 "[--qav PATH | --no-exe] [--only pack|restore] [--verbose] [--prepare]\n");
    return 2;
  }
  Options o;
  wchar_t full[MAX_PATH * 2];
  GetFullPathNameW(argv[1], MAX_PATH * 2, full, nullptr);
  o.root = withSlash(U(full));
#ifdef QAV_BENCH_QAV_EXE
  o.qavExe = fromLinuxPath(QAV_BENCH_QAV_EXE);
#endif
  std::string child;
  u16string resultPath;
  bool prepare = false;
  for (int i = 2; i < argc; ++i) {
    const u16string a = U(argv[i]);
    const bool more = i + 1 < argc;
    if (a == u"--verbose") {
      o.verbose = true;
    } else if (a == u"--prepare") {
      prepare = true;
    } else if (a == u"--no-exe") {
      o.qavExe.clear();
    } else if (a == u"--qav" && more) {
      o.qavExe = U(argv[++i]);
    } else if (a == u"--scale" && more) {
      o.scale = _wtof(argv[++i]);
    } else if (a == u"--runs" && more) {
      o.runs = std::max(1, _wtoi(argv[++i]));
    } else if (a == u"--sets" && more) {
      o.sets.clear();
      std::string list = ascii(U(argv[++i]));
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) o.sets.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (a == u"--only" && more) {
      o.only = ascii(U(argv[++i]));
      if (o.only != "pack" && o.only != "restore") die("--only takes pack or restore");
    } else if (a == u"--child" && more) {
      child = ascii(U(argv[++i]));
    } else if (a == u"--result" && more) {
      resultPath = U(argv[++i]);
    } else {
      die("unknown argument " + ascii(a));
    }
  }
  if (!(o.scale > 0 && o.scale <= 1)) die("--scale must be in (0, 1]");
  if (!o.qavExe.empty() && !exists(o.qavExe)) die("no qav.exe at " + ascii(o.qavExe));
  if (!child.empty()) return runChild(o, child, resultPath);

  CreateDirectoryW(W(o.root), nullptr);
  CreateDirectoryW(W(o.root + u"sets"), nullptr);
  std::vector<qav::bench::DataSet> sets;
  for (const std::string& name : o.sets) sets.push_back(setNamed(o, name, true));
  if (prepare) return 0;

  const u16string workDir = o.root + u"wine-work", work = workDir + u"\\";
  removeTree(workDir);
  CreateDirectoryW(W(workDir), nullptr);
  std::vector<SetResult> results;
  for (const qav::bench::DataSet& set : sets) {
    const u16string resultPath = work + U(set.name.c_str()) + u".result";
    runChildProcess(o, set.name, resultPath);
    results.push_back(readResult(resultPath, set.label));
  }
  removeTree(workDir);
  report(results);
  return 0;
}

