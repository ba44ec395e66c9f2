#include "set_bench.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "bench_driver.h"
#include "copy_loops.h"
#include "engine.h"
#include "file_system.h"
#include "frmQAVMain.h"
#include "instruments.h"
#include "process_win.h"
#include "programs.h"
#include "resource.h"
#include "wine_system.h"

namespace qav::winbench {

namespace {

using qav::app::MainWindow;
using qav::bench::die;
using qav::bench::median;
using qav::bench::now;
using qav::bench::removeTree;
using qav::bench::spread;

struct Op {
  std::string group, name;
  std::function<double()> run;
  std::function<void(bool verify)> after;  // checks the result (warm-up run) and removes it
  std::vector<double> times;
};

u16string selectionOf(const u16string& folder, const std::vector<u16string>& names, size_t n) {
  u16string s = folder;
  for (size_t i = 0; i < n; ++i) {
    s += u'\0';
    s += names[i];
  }
  return s;
}

// Microseconds per call of f, over n calls.
double perCall(int n, const std::function<void(int)>& f) {
  const double start = now();
  for (int i = 0; i < n; ++i) f(i);
  return (now() - start) / n * 1e6;
}

// One set in the child process: qav's real main window and the engine,
// timed against the copy loops. Each step of the run is a method, in the
// order runChild calls them; the result file carries what the parent reports.
class SetBench {
 public:
  SetBench(const Options& o, const std::string& setName, const u16string& resultPath)
      : o_(o),
        setName_(setName),
        set_(setNamed(o, setName, false)),
        names_(wideNames(set_)),
        from_(o.root + u"sets\\" + U(set_.name.c_str()) + u"\\"),
        work_(o.root + u"wine-work\\"),
        base_(work_ + U(set_.name.c_str())),
        n_(names_.size()),
        selection_(selectionOf(from_, names_, n_)),
        archive_(base_ + u"_source.qav"),
        windowTarget_(base_ + u"_source"),  // 還原檔案's new folder beside the archive
        packOut_(base_ + u"_pack.qav"),
        loopOut_(base_ + u"_loop.bin"),
        restoreTo_(base_ + u"_restored"),
        scratch_(base_ + u"_settle.tmp"),
        tinyFolder_(work_ + u"tiny"),
        tinySelection_(tinyFolder_ + u"\\" + u'\0' + u"one.bin"),
        startArchive_(base_ + u"_start.qav") {
    result_ = _wfopen(W(resultPath), L"w");
    if (!result_) die("cannot write " + ascii(resultPath));
    const double createStart = now();
    if (!main_.create(GetModuleHandleW(nullptr))) die("the main window was not created");
    createTime_ = now() - createStart;
    ShowWindow(main_.hwnd(), SW_SHOW);
    UpdateWindow(main_.hwnd());
    qav::win::pumpMessages();
    before_ = memoryOf(GetCurrentProcess());
    loadBefore_ = loadAverage();
  }

  // Untimed: the archive that the restores read (made by the engine, which
  // also brings every source into the page cache and is then written to
  // disk), the copy loop, and the window's first pack and restore (checked),
  // with its private bytes sampled: a sampling thread would share the
  // processors with the timed runs.
  void warmUp() {
    for (const u16string& left : {archive_, windowTarget_, packOut_, loopOut_, restoreTo_})
      removeTree(left);  // of an interrupted run
    say("%s: warming up ...\n", set_.label.c_str());
    if (main_.設定檔案資料(selection_) != static_cast<int>(n_)) die("the file list failed");
    if (!packList(platform_, archive_).ok())
      die("cannot make the source archive");
    flushFile(archive_);
    dataStart_ = fileSize(archive_) - set_.bytes;
    loopPack(from_, names_, loopOut_, buf_.get());
    removeTree(loopOut_);
    {
      PrivatePeak sampler;
      windowPack();
      privatePeak_ = sampler.stop();
    }
    checkPack(packOut_, true);
    {
      PrivatePeak sampler;
      windowRestore();
      privatePeak_ = std::max(privatePeak_, sampler.stop());
    }
    checkRestore(windowTarget_, true);
    settle(scratch_);
  }

  // The timed operations. Each output is removed right after it is timed (and
  // checked, the first time).
  void addOperations() {
    ops_.push_back({"pack", "loop", [this] { return loopPack(from_, names_, loopOut_, buf_.get()); },
                    [this](bool) { removeTree(loopOut_); }, {}});
    ops_.push_back({"pack", "again",
                    [this] { return loopPack(from_, names_, loopOut_, bufAgain_.get()); },
                    [this](bool) { removeTree(loopOut_); }, {}});
    ops_.push_back({"pack", "window", [this] { return windowPack(); },
                    [this](bool v) { checkPack(packOut_, v); }, {}});
    // The core alone, without the window (restoring, only for the smaller sets:
    // it would add minutes to the run and the window's breakdown shows the rest).
    ops_.push_back({"pack", "engine", [this] { return enginePack(nullptr, platform_); },
                    [this](bool v) { checkPack(packOut_, v); }, {}});
    ops_.push_back({"restore", "loop",
                    [this] { return loopRestore(archive_, dataStart_, names_, set_.sizes, restoreTo_, buf_.get()); },
                    [this](bool v) { checkRestore(restoreTo_, v); }, {}});
    if (n_ <= 1000) {
      ops_.push_back({"restore", "again",
                      [this] {
                        return loopRestore(archive_, dataStart_, names_, set_.sizes, restoreTo_, bufAgain_.get());
                      },
                      [this](bool v) { checkRestore(restoreTo_, v); }, {}});
      ops_.push_back({"restore", "engine", [this] { return engineRestore(nullptr, platform_); },
                      [this](bool v) { checkRestore(restoreTo_, v); }, {}});
    }
    ops_.push_back({"restore", "window", [this] { return windowRestore(); },
                    [this](bool v) { checkRestore(windowTarget_, v); }, {}});
    // One empty file: for the programs' start-up here and the window's fixed cost further on.
    removeTree(tinyFolder_);
    CreateDirectoryW(W(tinyFolder_), nullptr);
    CloseHandle(CreateFileW(W(tinyFolder_ + u"\\one.bin"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr));
    if (!o_.qavExe.empty()) addProgramOperations();
    if (!o_.only.empty())
      ops_.erase(std::remove_if(ops_.begin(), ops_.end(),
                                [&](const Op& op) { return op.group != o_.only; }),
                 ops_.end());
  }

  // Shuffled each round, so that no operation always follows the same one.
  // The window runs are watched: the messages to its controls.
  void timedRounds() {
    spyOnWindow(main_.hwnd());
    const int packRuns = runsFor(o_, setName_, "pack"), restoreRuns = runsFor(o_, setName_, "restore");
    say("%s: %d runs of packing and %d of restoring, %u operations ...\n", set_.label.c_str(),
        packRuns, restoreRuns, static_cast<unsigned>(ops_.size()));
    for (int r = 0; r < std::max(packRuns, restoreRuns); ++r) {
      for (size_t i : qav::bench::roundOrder(ops_.size(), r)) {
        Op& op = ops_[i];
        if (r >= (op.group == "pack" ? packRuns : restoreRuns)) continue;
        qav::win::pumpMessages();
        const bool watched = op.name == "window";
        std::vector<WindowProfile>& profiles = op.group == "pack" ? packProfiles_ : restoreProfiles_;
        if (watched) {
          profiles.emplace_back();
          setWindowProfile(&profiles.back());
        }
        const double t = op.run();
        setWindowProfile(nullptr);
        op.after(r == 0);
        settle(scratch_);
        op.times.push_back(t);
        if (o_.verbose)
          say("  run %d %-7s %-6s %8.3f s\n", r + 1, op.group.c_str(), op.name.c_str(), t);
      }
    }
    unspyOnWindow(main_.hwnd());
    for (const Op& op : ops_) {
      std::fprintf(result_, "op %s %s", op.group.c_str(), op.name.c_str());
      for (double t : op.times) std::fprintf(result_, " %.6f", t);
      std::fprintf(result_, "\n");
    }
  }

  // Where the time goes: the calls qav makes beyond the copy loop, the
  // window's fixed cost, and one run of the engine with its file calls timed.
  void whereTheTimeGoes() {
    say("\n== %s: where the time goes\n", set_.label.c_str());
    callCosts();
    const double createUs[3] = {createCost(0), createCost(1), createCost(2)};
    const std::array<double, 2> fixed = fixedCosts();
    for (const char* group : {"pack", "restore"})
      if (o_.only.empty() || o_.only == group) engineBreakdown(group, fixed);
    say("   an empty file created and closed: CREATE_NEW %.1f us (the loop), CREATE_ALWAYS %.1f us, "
        "CREATE_NEW with SetFileTime %.1f us (the restore; into a folder of up to %u)\n",
        createUs[0], createUs[1], createUs[2], static_cast<unsigned>(sample()));
    say("   the window's creation (registry, association, SendTo entry, icon file) %.3f s\n",
        createTime_);
    removeTree(work_ + u"tiny_one.qav");
    removeTree(startArchive_);
    removeTree(tinyFolder_);
    removeTree(scratch_);
  }

  // The header's build and write at half the entries and all of them:
  // double the entries should take about double the time.
  void headerGrowth() {
    if (n_ < 1000) return;
    const size_t half = n_ / 2;
    const u16string halfSelection = selectionOf(from_, names_, half);
    const u16string recordPath = base_ + u"_header.bin";
    // As qav does it: the list from the files, then the record written to a file.
    const auto withFiles = [&](const u16string& sel) {
      const double start = now();
      main_.設定檔案資料(sel);
      qav::StringOutStream record;
      if (!qav::writeHeader(record, main_.fileList().header).ok())
        die("writeHeader refused the list");
      HANDLE f = CreateFileW(W(recordPath), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      WriteFile(f, record.str().data(), static_cast<DWORD>(record.str().size()), &written, nullptr);
      CloseHandle(f);
      return now() - start;
    };
    // The core alone: the table built in memory and the record written to memory.
    const auto inMemory = [&](size_t entries) {
      const double start = now();
      qav::ArchiveHeader h;
      h.magic = u"QAV";
      for (size_t i = 0; i < entries; ++i)
        if (!qav::appendEntry(h.entries, names_[i], 1000, 1, 2).ok()) die("appendEntry");
      qav::StringOutStream record;
      if (!qav::writeHeader(record, h).ok()) die("writeHeader");
      return now() - start;
    };
    withFiles(selection_);
    inMemory(n_);
    std::vector<double> fh, ff, mh, mf;
    for (int r = 0; r < 7; ++r) {
      fh.push_back(withFiles(halfSelection));
      ff.push_back(withFiles(selection_));
      mh.push_back(inMemory(half));
      mf.push_back(inMemory(n_));
    }
    removeTree(recordPath);
    std::fprintf(result_, "header %u %u %.6f %.6f %.6f %.6f %.3f %.3f\n",
                 static_cast<unsigned>(half), static_cast<unsigned>(n_), median(fh), median(ff),
                 median(mh), median(mf), spread(ff), spread(mf));
  }

  void finish() {
    removeTree(archive_);
    std::fprintf(result_, "load %s -> %s\n", loadBefore_.c_str(), loadAverage().c_str());
    const Memory after = memoryOf(GetCurrentProcess());
    std::fprintf(result_, "mem %.1f %.1f %.1f %.1f %.1f %.1f\n", before_.workingSet,
                 before_.privateBytes, after.peakWorkingSet, privatePeak_,
                 exeMemory_.peakWorkingSet, exeMemory_.privateBytes);
    std::fclose(result_);
    DestroyWindow(main_.hwnd());
    qav::win::pumpMessages();
  }

 private:
  // qav.exe restoring the set from its command line, and the loop started as a
  // program the same way; then each program's fixed cost in the same rounds
  // (start, restore one empty file, end): it does not grow with the data, and
  // the window that qav.exe creates at every start costs more than a console
  // program's start.
  void addProgramOperations() {
    ops_.push_back({"restore", "exe",
                    [this] {
                      Memory m;
                      const double t = runQavExe(o_.qavExe, archive_, work_, &m);
                      exeMemory_.peakWorkingSet = std::max(exeMemory_.peakWorkingSet, m.peakWorkingSet);
                      exeMemory_.privateBytes = std::max(exeMemory_.privateBytes, m.privateBytes);
                      return t;
                    },
                    [this](bool v) { checkRestore(windowTarget_, v); }, {}});
    ops_.push_back({"restore", "loopexe",
                    [this] {
                      return runQavExe(ownPath(), u"--loop-restore", work_, nullptr,
                                       u" \"" + archive_ + u"\" \"" + restoreTo_ + u"\"");
                    },
                    [this](bool v) { checkRestore(restoreTo_, v); }, {}});
    const u16string startTarget = base_ + u"_start", startLoop = base_ + u"_start_loop";
    for (const u16string& left : {startArchive_, startTarget, startLoop}) removeTree(left);
    if (main_.設定檔案資料(tinySelection_) != 1 ||
        !packList(platform_, startArchive_).ok())
      die("cannot make the one-file archive");
    ops_.push_back({"restore", "exestart",
                    [this] { return runQavExe(o_.qavExe, startArchive_, work_, nullptr); },
                    [startTarget](bool) { removeTree(startTarget); }, {}});
    ops_.push_back({"restore", "loopstart",
                    [this, startLoop] {
                      return runQavExe(ownPath(), u"--loop-restore", work_, nullptr,
                                       u" \"" + startArchive_ + u"\" \"" + startLoop + u"\"");
                    },
                    [startLoop](bool) { removeTree(startLoop); }, {}});
  }

  void checkPack(const u16string& path, bool verify) {
    if (verify && fileSize(path) != dataStart_ + set_.bytes)
      die("pack wrote " + ascii(path) + " with the wrong size");
    removeTree(path);
  }

  void checkRestore(const u16string& folder, bool verify) {
    if (verify) {
      size_t files = 0;
      uint64_t bytes = 0;
      countFolder(folder, files, bytes);
      if (files != n_ || bytes != set_.bytes)
        die("restore into " + ascii(folder) + " gave " + std::to_string(files) + " files of " +
            std::to_string(bytes) + " bytes");
    }
    removeTree(folder);
  }

  // The file list is made when the files are picked and the pack starts after
  // the settings dialog, so both are timed, but with a second's pause between
  // them, less than anyone spends in the dialog: for a moment after 10,000
  // files have been measured, wine copies more slowly (a pack that follows at
  // once took 6 % longer here; one a second later, no longer than without the list).
  double listFiles() {
    const double start = now();
    if (main_.設定檔案資料(selection_) != static_cast<int>(n_)) die("the file list failed");
    const double took = now() - start;
    Sleep(1000);
    return took;
  }

  // The core pack of the window's file list, without the window.
  qav::EngineError packList(qav::FileSystem& fs, const u16string& output,
                            qav::Progress* progress = nullptr) {
    const qav::app::FileList& list = main_.fileList();
    return engine_.pack(fs, list.header, list.sourceFolder, output, {}, kChunk, progress);
  }

  double enginePack(qav::Progress* progress, qav::FileSystem& fs) {
    const double list = listFiles();
    const double start = now();
    const qav::EngineError e = packList(fs, packOut_, progress);
    const double took = list + now() - start;
    if (!e.ok()) die("pack: " + utf8(qav::describeEngineError(e)));
    return took;
  }

  double engineRestore(qav::Progress* progress, qav::FileSystem& fs) {
    const double start = now();
    qav::ArchiveHeader h;
    qav::EngineError e = engine_.openArchive(fs, archive_, 0, h);
    CreateDirectoryW(W(restoreTo_), nullptr);
    if (e.ok())
      e = engine_.restore(h, restoreTo_ + u"\\", qav::RestoreMode::MoveAside, kChunk, progress);
    const double took = now() - start;
    if (!e.ok()) die("restore: " + utf8(qav::describeEngineError(e)));
    return took;
  }

  double windowPack() {
    const double list = listFiles();
    const double start = now();
    const bool ok = main_.存成集裝檔(packOut_, 512);
    const double took = list + now() - start;
    checkNoErrorBox("存成集裝檔");
    if (!ok) die("存成集裝檔 failed");
    return took;
  }

  double windowRestore() {
    main_.從子文件啟動 = true;
    const double start = now();
    main_.還原檔案(archive_, 512);
    const double took = now() - start;
    checkNoErrorBox("還原檔案");
    return took;
  }

  std::vector<double> opTimes(const std::string& group, const std::string& name) const {
    for (const Op& op : ops_)
      if (op.group == group && op.name == name) return op.times;
    return {};
  }

  size_t sample() const { return std::min<size_t>(n_, 2000); }

  // Each kind of call qav makes beyond the copy loop, on its own.
  void callCosts() {
    for (int i = 0; i < 200; ++i) qav::win::pumpMessages();
    const double yieldUs = perCall(5000, [](int) { qav::win::pumpMessages(); });
    const double queueUs = perCall(5000, [](int) { (void)GetQueueStatus(QS_ALLINPUT); });
    const double tickUs = perCall(100000, [](int) { (void)GetTickCount64(); });
    const double dlgItemUs =
        perCall(5000, [&](int) { (void)GetDlgItem(main_.hwnd(), IDC_PICTURE2); });
    main_.Pgb(IDC_PICTURE2, 50);
    const double pgbUs = perCall(5000, [&](int) { main_.Pgb(IDC_PICTURE2, 50); });
    main_.Pgb(IDC_PICTURE2, 0);
    say("   per call: an idle pump (the PeekMessage loop; the window pumps at most every 30 ms) %.1f us, GetQueueStatus %.1f us, "
        "GetTickCount64 %.3f us, GetDlgItem %.1f us, Pgb to an unchanged bar %.1f us\n",
        yieldUs, queueUs, tickUs, dlgItemUs, pgbUs);
    std::vector<double> lists;
    for (int i = 0; i < 3; ++i) {
      const double start = now();
      main_.設定檔案資料(selection_);
      lists.push_back(now() - start);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    const double attrUs = perCall(static_cast<int>(sample()), [&](int i) {
      GetFileAttributesExW(W(from_ + names_[i]), GetFileExInfoStandard, &data);
    });
    const double listStart = now();
    size_t listed = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(W(from_ + u"*"), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE) {
      do ++listed; while (FindNextFileW(find, &found));
      FindClose(find);
    }
    const double listing = now() - listStart;
    say("   file list (設定檔案資料) %.3f s, GetFileAttributesExW %.1f us a source; a listing of "
        "the folder (FindFirstFileEx) gives the sizes and times of all %u entries in %.3f s\n",
        median(lists), attrUs, static_cast<unsigned>(listed), listing);
  }

  // Microseconds to create and close a fresh empty file, in a fresh folder (a
  // lookup's cost grows with the folder). 0: CREATE_NEW, as the loop; 1:
  // CREATE_ALWAYS (wine truncates even a new file, and ext4 then writes the
  // data out at close); 2: CREATE_NEW with the times set through the handle,
  // as the restore does.
  double createCost(int how) {
    const u16string dir = base_ + u"_probe" + U(std::to_string(how).c_str()),
                    folder = dir + u"\\";
    removeTree(dir);
    CreateDirectoryW(W(dir), nullptr);
    const double us = perCall(static_cast<int>(sample()), [&](int i) {
      char name[32];
      std::snprintf(name, sizeof name, "c%05d.bin", i);
      HANDLE h = CreateFileW(W(folder + U(name)), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             how == 1 ? CREATE_ALWAYS : CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (how == 2) {
        FILETIME t = {0x12345678, 0x01D00000};
        SetFileTime(h, &t, &t, &t);
      }
      CloseHandle(h);
    });
    removeTree(dir);
    return us;
  }

  // The window's fixed cost per operation: pack and restore one empty file,
  // against the engine doing the same.
  std::array<double, 2> fixedCosts() {
    const u16string tiny = work_ + u"tiny_one.qav", tinyOut = work_ + u"tiny_pack.qav";
    std::vector<double> fixedWindow[2], fixedEngine[2];
    for (int i = 0; i < 5; ++i) {
      double start = now();
      main_.設定檔案資料(tinySelection_);
      if (!main_.存成集裝檔(tinyOut, 512)) die("存成集裝檔 of one file failed");
      fixedWindow[0].push_back(now() - start);
      removeTree(tinyOut);
      start = now();
      main_.設定檔案資料(tinySelection_);
      if (!packList(platform_, tiny).ok())
        die("cannot pack one file");
      fixedEngine[0].push_back(now() - start);
      start = now();
      main_.還原檔案(tiny, 512);
      fixedWindow[1].push_back(now() - start);
      checkNoErrorBox("還原檔案");
      removeTree(work_ + u"tiny_one");
      start = now();
      qav::ArchiveHeader h;
      qav::EngineError e = engine_.openArchive(platform_, tiny, 0, h);
      CreateDirectoryW(W(work_ + u"tiny_one"), nullptr);
      if (e.ok()) e = engine_.restore(h, work_ + u"tiny_one\\", qav::RestoreMode::MoveAside);
      fixedEngine[1].push_back(now() - start);
      if (!e.ok()) die("cannot restore one file");
      removeTree(work_ + u"tiny_one");
    }
    return {median(fixedWindow[0]) - median(fixedEngine[0]),
            median(fixedWindow[1]) - median(fixedEngine[1])};
  }

  // One run of the engine alone with each file call timed, beside the medians
  // of the timed rounds and the watched window run whose time is the median.
  void engineBreakdown(const char* group, const std::array<double, 2>& fixedCost) {
    const bool pack = std::strcmp(group, "pack") == 0;
    TimingFileSystem timing(platform_);
    const double engOnce = pack ? enginePack(nullptr, timing) : engineRestore(nullptr, timing);
    const std::vector<double> engineTimes = opTimes(group, "engine");
    const double eng = engineTimes.empty() ? engOnce : median(engineTimes);
    pack ? checkPack(packOut_, true) : checkRestore(restoreTo_, true);
    settle(scratch_);

    const std::vector<WindowProfile>& profiles = pack ? packProfiles_ : restoreProfiles_;
    const std::vector<double> windowTimes = opTimes(group, "window");
    size_t mid = 0;
    for (size_t i = 0; i < windowTimes.size(); ++i)
      if (windowTimes[i] == median(windowTimes)) mid = i;
    const WindowProfile& prof = profiles.at(mid);
    const double loop = median(opTimes(group, "loop")), win = windowTimes[mid];
    const Counter& p = prof.paint;
    const double inProcs = prof.label1Text.seconds + prof.label2Text.seconds + prof.barPos.seconds +
                           prof.barRedraw.seconds + p.seconds + prof.otherMessages.seconds;
    say("   %s: loop %.3f s, window %.3f s; engine alone %.3f s (%s); window procedures %.3f s; "
        "fixed cost %.3f s\n",
        group, loop, win, eng, engineTimes.empty() ? "one run" : "median", inProcs,
        fixedCost[pack ? 0 : 1]);
    say("     engine's file calls: %s\n", timing.summary().c_str());
    say("     window procedures: Label1 text %d (%.3f s), Label2 text %d (%.3f s), bars moved %d "
        "(%.3f s), paints %d (%.3f s), other %d (%.3f s)\n",
        prof.label1Text.count, prof.label1Text.seconds, prof.label2Text.count,
        prof.label2Text.seconds, prof.barRedraw.count, prof.barRedraw.seconds + prof.barPos.seconds,
        p.count, p.seconds, prof.otherMessages.count, prof.otherMessages.seconds);
    // The captions are meant to change at most every 100 ms (the last ones
    // always land): a run of t seconds allows about t / 0.100 + a few.
    std::vector<double> gaps;
    for (size_t i = 1; i < prof.label1Times.size(); ++i)
      gaps.push_back((prof.label1Times[i] - prof.label1Times[i - 1]) * 1e3);
    const int allowed = static_cast<int>(win / 0.100) + 3;
    const double shortest = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
    say("     caption throttle: Label1 set %d times in %.3f s (at most %d allowed), median gap "
        "%.1f ms, shortest %.1f ms: %s\n",
        prof.label1Text.count, win, allowed, gaps.empty() ? 0 : median(gaps), shortest,
        prof.label1Text.count <= allowed ? "holds" : "DOES NOT HOLD");
    std::fprintf(result_, "diag %s %.6f %.6f %.6f\n", group, eng, inProcs, fixedCost[pack ? 0 : 1]);
  }

  const Options& o_;
  const std::string setName_;
  const qav::bench::DataSet set_;
  const std::vector<u16string> names_;
  const u16string from_, work_, base_;
  const size_t n_;
  const u16string selection_, archive_, windowTarget_, packOut_, loopOut_, restoreTo_, scratch_,
      tinyFolder_, tinySelection_, startArchive_;
  std::unique_ptr<char[]> buf_{new char[kChunk]}, bufAgain_{new char[kChunk]};
  FILE* result_ = nullptr;
  MainWindow main_;
  qav::Engine engine_;
  qav::FileSystem& platform_ = qav::platformFileSystem();
  double createTime_ = 0, privatePeak_ = 0;
  Memory before_, exeMemory_;
  std::string loadBefore_;
  uint64_t dataStart_ = 0;
  std::vector<Op> ops_;
  std::vector<WindowProfile> packProfiles_, restoreProfiles_;
};

}  // namespace

int runChild(const Options& o, const std::string& setName, const u16string& resultPath) {
  watchErrorBoxes();
  SetBench bench(o, setName, resultPath);
  bench.warmUp();
  bench.addOperations();
  bench.timedRounds();
  bench.whereTheTimeGoes();
  bench.headerGrowth();
  bench.finish();
  return 0;
}

}  // namespace qav::winbench
